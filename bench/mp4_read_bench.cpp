// Reading an MP4 costs the movie atom, not the media data: a 10-hour audiobook with 100 chapters
// against a 3-minute episode. Both files are built in memory; the audio part of "mdat" is mapped
// without access rights, so touching a single media byte would crash the benchmark.

#include "id3/id3.h"
#include "mp4/mp4.h"

#include <benchmark/benchmark.h>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

using namespace vellumark;

namespace {

Bytes be32(std::uint32_t value) {
    return be32bytes(value);
}

// The size field counts its own eight-byte header as well as the content, and the type has to be
// four characters for that to hold.
Bytes atom(std::string_view type, const Bytes& content) {
    Bytes out = be32(static_cast<std::uint32_t>(8 + content.size()));
    out.reserve(8 + content.size()); // one allocation; growing makes GCC 12 -O3 warn falsely
    append(out, type);
    append(out, content);
    return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) append(out, part);
    return out;
}

// The four zero bytes before the content are the version and flags.
Bytes fullBox(std::string_view type, const Bytes& content) {
    return atom(type, join({be32(0), content}));
}

// Describes `samples` samples laid end to end from `firstOffset`, an offset from the start of the
// file. Sizes run from sampleSize to sampleSize + 6 in a cycle of seven, so they can't be given as
// one constant and the table needs an entry for each sample.
Bytes sampleTable(std::uint32_t samples, std::uint32_t delta, std::uint32_t sampleSize,
                  std::uint32_t perChunk, std::uint32_t firstOffset) {
    Bytes sizes;
    sizes.reserve(4 * samples);
    for (std::uint32_t i = 0; i < samples; ++i) append(sizes, be32(sampleSize + i % 7));
    // Rounded up, so a last, partly filled chunk counts: the 3-minute episode has 7751 samples, at
    // 22 to a chunk 353 chunks.
    const std::uint32_t chunks = (samples + perChunk - 1) / perChunk;
    Bytes offsets;
    std::uint32_t offset = firstOffset;
    for (std::uint32_t c = 0; c < chunks; ++c) {
        append(offsets, be32(offset));
        // Must add up the same sizes as the loop above, or the offsets would drift from the size
        // table. With 180-byte samples and 22 to a chunk, the second chunk starts 22 × 180 + 63 =
        // 4023 bytes after the first.
        for (std::uint32_t i = c * perChunk; i < samples && i < (c + 1) * perChunk; ++i)
            offset += sampleSize + i % 7;
    }
    // One stts run gives all samples the same duration. In stsz the first 0 says that sizes are
    // listed one by one, and the single stsc entry applies from chunk 1 to the end.
    return atom("stbl", join({fullBox("stts", join({be32(1), be32(samples), be32(delta)})),
                              fullBox("stsz", join({be32(0), be32(samples), sizes})),
                              fullBox("stsc", join({be32(1), be32(1), be32(perChunk), be32(1)})),
                              fullBox("stco", join({be32(chunks), offsets}))}));
}

// Only the id and the time scale carry information here; the other header fields are zero. An
// empty `tref` adds no bytes, so a track without references simply lacks that atom.
Bytes track(std::uint32_t id, std::uint32_t scale, const Bytes& table, const Bytes& tref = {}) {
    Bytes tkhd = fullBox("tkhd", join({be32(0), be32(0), be32(id), Bytes(72, 0)}));
    Bytes mdhd = fullBox("mdhd", join({be32(0), be32(0), be32(scale), be32(0), be32(0)}));
    return atom("trak", join({tkhd, tref, atom("mdia", join({mdhd, atom("minf", table)}))}));
}

// Data type 1 marks UTF-8 text and 13 a JPEG; the zero after it is the locale.
Bytes item(std::string_view type, std::uint32_t dataType, const Bytes& value) {
    return atom(type, atom("data", join({be32(dataType), be32(0), value})));
}

Bytes text(std::string_view value) {
    return Bytes(value.begin(), value.end());
}

// A file image in anonymous memory: ftyp, mdat (chapter texts, then audio), moov.
class MappedFile {
public:
    // `nero` only adds the "chpl" list. Whenever there are chapters the chapter track is written
    // too, so the Nero file carries both forms. Offsets and the mdat size are 32-bit, which the
    // 288 MB of audio in the ten-hour book fits.
    MappedFile(double seconds, int chapters, bool nero) {
        const std::uint32_t frames = static_cast<std::uint32_t>(seconds * 44100 / 1024);
        const std::uint64_t audioBytes = static_cast<std::uint64_t>(seconds * 8000); // 64 kbit/s
        const Bytes ftyp = atom("ftyp", join({text("M4B "), be32(0), text("M4B isom")}));

        // The count in "chpl" is a single byte, which limits a file to 255 chapters.
        Bytes texts, chapterSizes, chapterOffsets,
            chpl = {1, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(chapters)};
        // Past ftyp and the eight-byte header of mdat: 24 + 8 = 32, where the first chapter text
        // lies.
        const std::size_t textStart = ftyp.size() + 8;
        const std::uint32_t chapterLength = static_cast<std::uint32_t>(seconds * 1000 / chapters);
        for (int c = 0; c < chapters; ++c) {
            const std::string title = "Chapter " + std::to_string(c + 1);
            append(chapterOffsets, be32(static_cast<std::uint32_t>(textStart + texts.size())));
            // A text sample is a two-byte length and the title. "Chapter 1" takes 2 + 9 = 11
            // bytes, so the second title starts at offset 43. The high length byte is fixed at 0,
            // so titles must stay under 256 bytes.
            Bytes sample = join({Bytes{0, static_cast<std::uint8_t>(title.size())}, text(title)});
            append(chapterSizes, be32(static_cast<std::uint32_t>(sample.size())));
            append(texts, sample);
            // Milliseconds times 10,000 give units of 100 ns. With chapters of 360,000 ms the
            // third starts at 7,200,000,000, beyond 32 bits, hence the 64-bit product written in
            // two halves.
            const std::uint64_t start = std::uint64_t{chapterLength} * c * 10'000;
            append(chpl, join({be32(static_cast<std::uint32_t>(start >> 32)),
                               be32(static_cast<std::uint32_t>(start)),
                               Bytes{static_cast<std::uint8_t>(title.size())}, text(title)}));
        }
        const std::uint64_t mdatSize = 8 + texts.size() + audioBytes;
        const std::uint32_t audioStart = static_cast<std::uint32_t>(textStart + texts.size());

        // "\xA9" stands apart from "ART" and "alb" because a hex escape takes in every hex digit
        // after it, and A and a are hex digits. The n of "nam" and the g of "gen" end the escape
        // by themselves.
        Bytes udta =
            fullBox("meta", join({fullBox("hdlr", join({be32(0), text("mdirappl"), Bytes(9, 0)})),
                                  atom("ilst", join({item("\xA9nam", 1, text("Episode")),
                                                     item("\xA9"
                                                          "ART",
                                                          1, text("Host")),
                                                     item("\xA9"
                                                          "alb",
                                                          1, text("Show")),
                                                     item("\xA9gen", 1, text("Podcast")),
                                                     item("covr", 13, Bytes(60'000, 0xAB))}))}));
        if (nero && chapters) udta = join({udta, atom("chpl", chpl)});
        // The "chap" reference names track 2, the id given to the chapter track below; the two
        // must stay equal. Samples average about 183 bytes at 43 a second, some 7,900 bytes, so
        // they fit in the 8000 a second set aside for audio.
        Bytes tracks = track(1, 44100, sampleTable(frames, 1024, 180, 22, audioStart),
                             chapters ? atom("tref", atom("chap", be32(2))) : Bytes{});
        if (chapters) {
            Bytes deltas;
            // One run per chapter, each a single sample lasting the chapter's length; the track's
            // time scale of 1000 makes that milliseconds.
            for (int c = 0; c < chapters; ++c) append(deltas, join({be32(1), be32(chapterLength)}));
            Bytes table =
                atom("stbl", join({fullBox("stts", join({be32(chapters), deltas})),
                                   fullBox("stsz", join({be32(0), be32(chapters), chapterSizes})),
                                   fullBox("stsc", join({be32(1), be32(1), be32(1), be32(1)})),
                                   fullBox("stco", join({be32(chapters), chapterOffsets}))}));
            tracks = join({tracks, track(2, 1000, table)});
        }
        const Bytes mvhd =
            fullBox("mvhd", join({be32(0), be32(0), be32(1000),
                                  be32(static_cast<std::uint32_t>(seconds * 1000)), Bytes(80, 0)}));
        moov = atom("moov", join({mvhd, tracks, atom("udta", udta)}));

        size = ftyp.size() + mdatSize + moov.size();
        // Anonymous pages read as zero and take up memory only when touched, so the audio costs
        // address space and little else.
        base = static_cast<std::uint8_t*>(
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (base == MAP_FAILED) throw std::runtime_error("mmap failed");
        std::size_t at = 0;
        const auto put = [&](const Bytes& bytes) {
            std::memcpy(base + at, bytes.data(), bytes.size());
            at += bytes.size();
        };
        put(ftyp);
        put(join({be32(static_cast<std::uint32_t>(mdatSize)), text("mdat")}));
        put(texts);
        // Steps over the audio without writing it; moov lands right after.
        at += audioBytes;
        put(moov);
        // Lock away every whole page of audio.
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        // Start rounded up and end rounded down, as the partial pages at either side also hold the
        // headers or moov and must stay readable. For the episode with 4096-byte pages, audio from
        // 32 to 1,440,032 is locked from 4096 to 1,437,696.
        const std::size_t from = (audioStart + page - 1) / page * page;
        const std::size_t to = (audioStart + audioBytes) / page * page;
        if (to > from) mprotect(base + from, to - from, PROT_NONE);
    }
    ~MappedFile() { munmap(base, size); }

    ByteView bytes() const { return {base, size}; }
    Bytes moov;

private:
    std::uint8_t* base = nullptr;
    std::size_t size = 0;
};

// Built on the first call and kept for the process. The benchmarks fetch the file before their
// loop starts, so building it isn't timed.
const MappedFile& episode() {
    static const MappedFile file(180, 0, false);
    return file;
}
// The first call builds both books, whichever is asked for.
const MappedFile& audiobook(bool nero) {
    static const MappedFile withNero(36'000, 100, true);
    static const MappedFile withTrack(36'000, 100, false);
    return nero ? withNero : withTrack;
}

void read(benchmark::State& state, const MappedFile& file) {
    for (auto _ : state) {
        TaggedFile read = MP4::read(file.bytes());
        benchmark::DoNotOptimize(read);
    }
    state.counters["file_MB"] = static_cast<double>(file.bytes().size()) / 1e6;
    state.counters["moov_MB"] = static_cast<double>(file.moov.size()) / 1e6;
}

// The share of a read that building the tree of the movie atom takes.
void parseMovie(benchmark::State& state, const MappedFile& file) {
    for (auto _ : state) {
        // Starts at 8 to skip the atom's own header, and parses the copy of moov kept apart from
        // the mapping.
        auto moov = MP4::parse(file.moov, "moov", 8, file.moov.size(), false);
        benchmark::DoNotOptimize(moov);
    }
}

// A 1 MB file whose chapter track claims about 2^32 of everything, with one entry per table.
Bytes hostile() {
    const std::uint32_t huge = 0xFFFFFFF0;
    const Bytes ftyp = atom("ftyp", join({text("M4A "), be32(0), text("M4A isom")}));
    const Bytes mdat = atom("mdat", Bytes(1'000'000, 0));
    // The fixed sample size of 2 in stsz needs no list, so the huge count there contradicts
    // nothing inside its own box. The one chunk offset points at the content of mdat, whose zeros
    // read as titles of length 0; 500,000 such samples fill it.
    const Bytes table = atom(
        "stbl", join({fullBox("stts", join({be32(huge), be32(huge), be32(1)})),
                      fullBox("stsz", join({be32(2), be32(huge)})),
                      fullBox("stsc", join({be32(huge), be32(1), be32(huge), be32(1)})),
                      fullBox("stco", join({be32(huge),
                                            be32(static_cast<std::uint32_t>(ftyp.size() + 8))}))}));
    const Bytes mvhd =
        fullBox("mvhd", join({be32(0), be32(0), be32(1000), be32(1000), Bytes(80, 0)}));
    // This track has an empty sample table and serves only to name track 2 as its chapters.
    const Bytes audio = track(1, 1000, atom("stbl", {}), atom("tref", atom("chap", be32(2))));
    return join({ftyp, mdat, atom("moov", join({mvhd, audio, track(2, 1000, table)}))});
}

void BM_ReadHostileChapterTables(benchmark::State& state) {
    static const Bytes file = hostile();
    std::size_t chapters = 0;
    for (auto _ : state) {
        TaggedFile read = MP4::read(file);
        // Kept from the last read and shown as a counter, so the time can be judged against the
        // number of chapters the reader returned.
        chapters = read.tags.chapters.size();
        benchmark::DoNotOptimize(read);
    }
    state.counters["chapters"] = static_cast<double>(chapters);
}

void BM_Read3MinuteEpisode(benchmark::State& state) {
    read(state, episode());
}
void BM_Read10HourBookNeroChapters(benchmark::State& state) {
    read(state, audiobook(true));
}
void BM_Read10HourBookTrackChapters(benchmark::State& state) {
    read(state, audiobook(false));
}
void BM_ParseMovie3MinuteEpisode(benchmark::State& state) {
    parseMovie(state, episode());
}
void BM_ParseMovie10HourBook(benchmark::State& state) {
    parseMovie(state, audiobook(false));
}

} // namespace

BENCHMARK(BM_Read3MinuteEpisode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseMovie3MinuteEpisode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read10HourBookNeroChapters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Read10HourBookTrackChapters)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseMovie10HourBook)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadHostileChapterTables)->Unit(benchmark::kMillisecond);
