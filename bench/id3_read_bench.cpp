// Reading a large, realistic podcast tag from memory: 200 frames, a 500 KB cover and
// 30 chapters, followed by audio frames.
#include "id3/id3.h"

#include <benchmark/benchmark.h>
#include <string>

using namespace vellumark;

namespace {

// Adds the characters alone, with no length and no terminator; callers push the 0 where the format
// wants one.
void put(Bytes& out, std::string_view text) {
    for (char c : text) out.push_back(static_cast<std::uint8_t>(c));
}

// Highest byte first: 120000, the end of the first chapter in milliseconds, becomes 00 01 D4 C0.
void putBE32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Seven bits to a byte with the top bit clear, so a size can't look like an MPEG sync. The cover's
// payload of 512,014 bytes becomes 00 1F 20 0E. Values need to stay below 2^28, as higher bits are
// dropped.
void putSyncsafe(Bytes& out, std::uint32_t value) {
    for (int shift = 21; shift >= 0; shift -= 7)
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0x7F));
}

// An ID3v2.4 frame: a four-character id, the size of the payload without this ten-byte header, and
// two flag bytes left at 0.
Bytes frame(std::string_view id, const Bytes& payload) {
    Bytes out;
    put(out, id);
    putSyncsafe(out, static_cast<std::uint32_t>(payload.size()));
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// The leading 3 declares the text to be UTF-8.
Bytes text(std::string_view value) {
    Bytes out{3};
    put(out, value);
    return out;
}

Bytes podcastFile(bool withLength) {
    Bytes frames;
    const auto add = [&](const Bytes& f) { frames.insert(frames.end(), f.begin(), f.end()); };

    static constexpr std::string_view ids[] = {"TIT2", "TPE1", "TALB", "TCON", "TRCK",
                                               "TDRC", "TDES", "TGID", "TCAT", "TKWD"};
    for (std::string_view id : ids)
        add(frame(id, text("A value for the frame " + std::string(id))));
    // One hour in milliseconds, which is also where the last chapter ends: 30 × 120000.
    if (withLength) add(frame("TLEN", text("3600000")));

    // Encoding 0, the MIME type with its terminator, picture type 3 (front cover) and an empty
    // description, then the image bytes.
    Bytes cover{0};
    put(cover, "image/jpeg");
    cover.insert(cover.end(), {0, 3, 0});
    cover.resize(cover.size() + 500 * 1024, 0xA5);
    add(frame("APIC", cover));

    Bytes toc;
    put(toc, "toc");
    // Flags 0x03 mark a top-level, ordered table. The 30 is the number of child ids that follow
    // and has to match the loop below.
    toc.insert(toc.end(), {0, 0x03, 30});
    for (int i = 0; i < 30; ++i) {
        const std::string id = "ch" + std::to_string(i);
        put(toc, id);
        toc.push_back(0);

        Bytes chapter;
        put(chapter, id);
        chapter.push_back(0);
        putBE32(chapter, static_cast<std::uint32_t>(i * 120000));
        putBE32(chapter, static_cast<std::uint32_t>((i + 1) * 120000));
        // All ones in both byte offsets tells a reader to go by the chapter's times instead.
        putBE32(chapter, 0xFFFFFFFF);
        putBE32(chapter, 0xFFFFFFFF);
        const Bytes title = frame("TIT2", text("Chapter number " + std::to_string(i)));
        chapter.insert(chapter.end(), title.begin(), title.end());
        Bytes link{0, 0};
        put(link, "https://example.com/episode/chapter/" + std::to_string(i));
        const Bytes url = frame("WXXX", link);
        chapter.insert(chapter.end(), url.begin(), url.end());
        add(frame("CHAP", chapter));
    }
    add(frame("CTOC", toc));

    // The rest of the 200 frames: user texts, comments and private data that are kept.
    const int fixedFrames = static_cast<int>(std::size(ids)) + (withLength ? 1 : 0) + 1 + 30 + 1;
    // With TLEN the fixed frames are 10 + 1 + 1 + 30 + 1 = 43, so 157 are added; without it 42 and
    // 158. Both files thus hold 200.
    for (int i = 0; i < 200 - fixedFrames; ++i) {
        Bytes user{3};
        put(user, "key" + std::to_string(i));
        user.push_back(0);
        put(user, std::string(200, 'v'));
        add(frame(i % 3 == 0 ? "COMM" : i % 3 == 1 ? "TXXX" : "PRIV", user));
    }

    Bytes file;
    put(file, "ID3");
    file.insert(file.end(), {4, 0, 0});
    // The tag's size counts the frames and the 2048 bytes of padding but not the ten-byte header.
    // It must agree with the resize below, or the audio would not start where the tag ends.
    putSyncsafe(file, static_cast<std::uint32_t>(frames.size() + 2048));
    file.insert(file.end(), frames.begin(), frames.end());
    file.resize(file.size() + 2048, 0);

    // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz: 417-byte frames.
    for (int i = 0; i < 200; ++i) {
        const std::size_t start = file.size();
        // The filler 0x11 contains no 0xFF, so a sync can be found only at the start of a frame.
        file.resize(start + 417, 0x11);
        file[start] = 0xFF;
        file[start + 1] = 0xFB;
        file[start + 2] = 0x90;
        file[start + 3] = 0x00;
    }
    return file;
}

void readTag(benchmark::State& state, bool withLength) {
    // Built once, outside the timed loop.
    const Bytes file = podcastFile(withLength);
    for (auto _ : state) {
        TaggedFile read = ID3::read(file);
        benchmark::DoNotOptimize(read);
    }
    // The rate is based on the whole file, audio included, and not on the tag alone.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void BM_ID3ReadLargeTag(benchmark::State& state) {
    readTag(state, true);
}
void BM_ID3ReadLargeTagEstimatingDuration(benchmark::State& state) {
    readTag(state, false);
}

} // namespace

BENCHMARK(BM_ID3ReadLargeTag)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ID3ReadLargeTagEstimatingDuration)->Unit(benchmark::kMicrosecond);
