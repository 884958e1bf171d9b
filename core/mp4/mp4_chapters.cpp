#include "base/text.h"
#include "mp4/mp4.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <set>
#include <utf8proc.h>

namespace vellumark::MP4 {

namespace {

constexpr std::size_t maxNeroChapters = 255;
constexpr std::size_t maxTitleBytes = 255;
constexpr std::uint64_t unitsPerMillisecond = 10'000;

// No real chapter track comes near this many samples; a table claiming more is hostile and
// is read only this far, so memory and time stay bounded whatever its counts say.
constexpr std::size_t maxChapterSamples = 1 << 16;

void appendBE64(Bytes& out, std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

} // namespace

std::string cutTitle(const std::string& title, std::size_t maxBytes) {
    if (title.size() <= maxBytes) return title;
    std::size_t kept = 0, position = 0;
    utf8proc_int32_t state = 0, previous = -1;
    while (position < title.size()) {
        utf8proc_int32_t scalar = 0;
        const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(title.data() + position);
        utf8proc_ssize_t length = utf8proc_iterate(
            bytes, static_cast<utf8proc_ssize_t>(title.size() - position), &scalar);
        if (length <= 0) {
            length = 1;
            scalar = static_cast<utf8proc_int32_t>(text::replacementCharacter);
        }
        if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, scalar, &state))
            kept = position;
        if (position + static_cast<std::size_t>(length) > maxBytes) return title.substr(0, kept);
        previous = scalar;
        position += static_cast<std::size_t>(length);
    }
    return title;
}

AtomList tracks(const Atom& moov) {
    AtomList found;
    if (moov.children)
        for (const AtomPtr& node : *moov.children)
            if (node && node->type == "trak") found.push_back(node);
    return found;
}

std::uint32_t trackID(const Atom& track) {
    const AtomPtr header = track.child("tkhd");
    if (!header || header->content().size() < 24) return 0;
    return u32(header->content(), header->content()[0] == 1 ? 20 : 12);
}

std::set<std::uint32_t> chapterTrackIDs(const Atom& moov) {
    std::set<std::uint32_t> ids;
    for (const AtomPtr& track : tracks(moov))
        if (const AtomPtr chap = track->path("tref", "chap"))
            for (std::size_t at = 0; at + 4 <= chap->content().size(); at += 4)
                ids.insert(u32(chap->content(), at));
    return ids;
}

namespace {

// --- QuickTime chapter track ---

// The number of fixed-size entries a table claims, limited to what its payload holds.
std::size_t tableEntries(ByteView payload, std::size_t countAt, std::size_t firstAt,
                         std::size_t width) {
    const std::size_t held = payload.size() > firstAt ? (payload.size() - firstAt) / width : 0;
    return std::min<std::size_t>(u32(payload, countAt), held);
}

// Sample sizes: a common size, or one entry per sample from the payload.
struct SampleSizes {
    ByteView payload;
    std::uint32_t common = 0;
    std::size_t count = 0;

    std::uint32_t operator[](std::size_t k) const {
        return common ? common : u32(payload, 12 + 4 * k);
    }
};

SampleSizes sampleSizes(const Atom& stsz, std::size_t fileSize) {
    SampleSizes sizes{stsz.content(), u32(stsz.content(), 4), 0};
    const std::size_t claimed = u32(stsz.content(), 8);
    // Samples that do not fit one after another in the file can not all be real.
    const std::size_t possible =
        sizes.common ? fileSize / sizes.common : tableEntries(stsz.content(), 8, 12, 4);
    sizes.count = std::min({claimed, possible, maxChapterSamples});
    return sizes;
}

// Samples per chunk for chunks 1, 2, ...: the value of the last table entry whose first chunk
// is not after the chunk, or 1 when none is. Computed in one sweep, since the table need not be
// sorted.
std::vector<std::uint32_t> samplesPerChunk(const Atom& stsc, std::size_t chunks) {
    const ByteView payload = stsc.content();
    const std::size_t entries = tableEntries(payload, 4, 8, 12);
    std::vector<std::size_t> order(entries);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return u32(payload, 8 + 12 * a) < u32(payload, 8 + 12 * b);
    });
    std::vector<std::uint32_t> result(chunks, 1);
    std::size_t next = 0;
    std::optional<std::size_t> last; // highest table index seen so far
    for (std::size_t chunk = 1; chunk <= chunks; ++chunk) {
        while (next < entries && u32(payload, 8 + 12 * order[next]) <= chunk) {
            last = std::max(last.value_or(0), order[next]);
            ++next;
        }
        if (last) result[chunk - 1] = u32(payload, 12 + 12 * *last);
    }
    return result;
}

std::vector<std::uint64_t> sampleOffsets(const Atom& table, const Atom& stsc,
                                         const SampleSizes& sizes) {
    const std::vector<std::uint64_t> chunks = chunkOffsets(table);
    const std::vector<std::uint32_t> perChunk = samplesPerChunk(stsc, chunks.size());
    std::vector<std::uint64_t> offsets;
    for (std::size_t c = 0; c < chunks.size() && offsets.size() < sizes.count; ++c) {
        std::uint64_t offset = chunks[c];
        for (std::uint32_t n = 0; n < perChunk[c] && offsets.size() < sizes.count; ++n) {
            offsets.push_back(offset);
            offset += sizes[offsets.size() - 1];
        }
    }
    return offsets;
}

// Start and end of each sample in units of the media's time scale.
std::vector<std::pair<double, double>> sampleTimes(const Atom& stts, std::size_t needed) {
    const ByteView payload = stts.content();
    const std::size_t entries = tableEntries(payload, 4, 8, 8);
    std::vector<std::pair<double, double>> times;
    double running = 0;
    for (std::size_t k = 0; k < entries && times.size() < needed; ++k) {
        const std::uint32_t count = u32(payload, 8 + 8 * k);
        const double duration = u32(payload, 12 + 8 * k);
        for (std::uint32_t n = 0; n < count && times.size() < needed; ++n) {
            times.emplace_back(running, running + duration);
            running += duration;
        }
    }
    return times;
}

std::string sampleText(ByteView text) {
    if (text.size() >= 2 &&
        ((text[0] == 0xFE && text[1] == 0xFF) || (text[0] == 0xFF && text[1] == 0xFE)))
        return text::fromUTF16WithBOM(text);
    return utf8(text);
}

} // namespace

std::vector<std::uint64_t> chunkOffsets(const Atom& table) {
    std::vector<std::uint64_t> offsets;
    AtomPtr stco = table.child("stco");
    AtomPtr co64 = stco ? nullptr : table.child("co64");
    if (stco) {
        const std::size_t count = tableEntries(stco->content(), 4, 8, 4);
        for (std::size_t k = 0; k < count; ++k) offsets.push_back(u32(stco->content(), 8 + 4 * k));
    } else if (co64) {
        const std::size_t count = tableEntries(co64->content(), 4, 8, 8);
        for (std::size_t k = 0; k < count; ++k) offsets.push_back(be64(co64->content(), 8 + 8 * k));
    }
    return offsets;
}

Chapters readNero(ByteView payload) {
    Chapters chapters;
    if (payload.size() < 5) return chapters;
    const std::size_t header = payload[0] == 1 ? 8 : 4;
    if (header >= payload.size()) return chapters;
    const std::size_t count = payload[header];
    std::size_t at = header + 1;
    for (std::size_t n = 0; n < count; ++n) {
        if (payload.size() - at < 9) break;
        const std::uint64_t start = be64(payload, at);
        const std::size_t length = payload[at + 8];
        if (payload.size() - at - 9 < length) break;
        chapters.emplace_back(static_cast<std::int64_t>(start / unitsPerMillisecond), std::nullopt,
                              utf8(payload.subspan(at + 9, length)));
        at += 9 + length;
    }
    return chapters;
}

Bytes nero(const Chapters& chapters) {
    const std::size_t count = std::min(chapters.size(), maxNeroChapters);
    Bytes out = {1, 0, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(count)};
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    for (std::size_t n = 0; n < count; ++n) {
        const ChapterMark& chapter = chapters[n];
        const std::uint64_t ms = chapter.start < 0 ? 0 : static_cast<std::uint64_t>(chapter.start);
        // A start beyond what 64 bits of 100 ns units hold is kept at the largest one.
        appendBE64(out, ms > largest / unitsPerMillisecond ? largest : ms * unitsPerMillisecond);
        const std::string title = cutTitle(chapter.title, maxTitleBytes);
        out.push_back(static_cast<std::uint8_t>(title.size()));
        append(out, title);
    }
    return out;
}

std::string handlerType(const Atom& track) {
    const AtomPtr hdlr = track.path("mdia", "hdlr");
    return hdlr ? typeString(hdlr->content(), 8) : std::string();
}

namespace {

// A referenced track with a usable header, in the movie's track order.
AtomPtr referencedTrack(const Atom& moov, bool pictures) {
    const std::set<std::uint32_t> ids = chapterTrackIDs(moov);
    for (const AtomPtr& track : tracks(moov)) {
        const AtomPtr header = track->child("tkhd");
        if (!header || header->content().size() < 24 || !ids.count(trackID(*track))) continue;
        const std::string kind = handlerType(*track);
        if (pictures ? kind == "vide" : kind != "vide" && kind != "soun") return track;
    }
    return nullptr;
}

} // namespace

AtomPtr chapterTextTrack(const Atom& moov) {
    return referencedTrack(moov, false);
}

AtomPtr chapterImageTrack(const Atom& moov) {
    return referencedTrack(moov, true);
}

std::optional<std::vector<TrackSample>> trackSamples(const Atom& track, std::uint64_t fileSize) {
    const AtomPtr table = track.path("mdia", "minf", "stbl");
    const AtomPtr media = track.path("mdia", "mdhd");
    if (!table || !media) return std::nullopt;
    const ByteView header = media->content();
    const std::uint32_t scale = u32(header, !header.empty() && header[0] == 1 ? 20 : 12);
    if (scale == 0) return std::nullopt;
    const AtomPtr stts = table->child("stts");
    const AtomPtr stsz = table->child("stsz");
    const AtomPtr stsc = table->child("stsc");
    if (!stts || !stsz || !stsc) return std::nullopt;

    const SampleSizes sizes = sampleSizes(*stsz, static_cast<std::size_t>(fileSize));
    const std::vector<std::uint64_t> offsets = sampleOffsets(*table, *stsc, sizes);
    const std::vector<std::pair<double, double>> times = sampleTimes(*stts, offsets.size());

    std::vector<TrackSample> samples;
    // The samples of a real track are distinct bytes of the file, so their sizes add up to no
    // more than the file. Beyond that the table points at the same bytes over and over, and
    // reading on would multiply the file's size in titles or pictures.
    std::uint64_t taken = 0;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const double start = std::round(times[i].first / scale * 1000.0);
        const double end = std::round(times[i].second / scale * 1000.0);
        if (!(start < 0x1p63)) break;
        TrackSample sample{offsets[i], sizes[i], static_cast<std::int64_t>(start),
                           end < 0x1p63 ? static_cast<std::int64_t>(end)
                                        : std::numeric_limits<std::int64_t>::max()};
        if (sample.offset > fileSize || sample.size > fileSize - sample.offset) sample.size = 0;
        taken += sample.size;
        if (taken > fileSize) break;
        samples.push_back(sample);
    }
    return samples;
}

namespace {

// A QuickTime text sample: the text length, the text, then boxes: "href" holds the link, "encd"
// says how the text is encoded (a save writes its own), every other box is kept for a save.
ChapterMark textSampleChapter(std::int64_t start, ByteView sample) {
    const std::size_t textEnd = std::min<std::size_t>(2 + be16(sample, 0), sample.size());
    ChapterMark chapter(start, std::nullopt, sampleText(slice(sample, 2, textEnd)));
    Bytes kept;
    std::size_t at = textEnd;
    while (at < sample.size()) {
        const std::uint32_t size = u32(sample, at);
        if (size < 8 || size > sample.size() - at) {
            append(kept, sample.subspan(at)); // not boxes: kept as they are
            break;
        }
        const ByteView box = sample.subspan(at, size);
        const std::string type = typeString(box, 4);
        if (type == "href" && !chapter.url) {
            // Start and end of the linked text (16 bits each), then the address and an
            // alternative text, each with an 8-bit length.
            if (size >= 13 && 13 + std::size_t{box[12]} <= size)
                chapter.url = utf8(box.subspan(13, box[12]));
        } else if (type != "encd") {
            append(kept, box);
        }
        at += size;
    }
    if (!kept.empty()) {
        auto keepings = std::make_shared<ChapterKeepings>();
        keepings->textSampleBoxes = std::move(kept);
        keepings->textSampleTitle = chapter.title;
        chapter.kept = std::move(keepings);
    }
    return chapter;
}

} // namespace

std::optional<Chapters> quickTimeTitles(const Atom& moov, ByteSource& file) {
    const AtomPtr track = chapterTextTrack(moov);
    if (!track) return std::nullopt;
    const auto samples = trackSamples(*track, file.size());
    if (!samples) return std::nullopt;
    Chapters chapters;
    for (const TrackSample& sample : *samples) {
        if (sample.size < 2) continue;
        chapters.push_back(
            textSampleChapter(sample.start, file.read(sample.offset, sample.size).bytes));
    }
    return chapters;
}

std::optional<Chapters> quickTimeChapters(const Atom& moov, ByteView file) {
    MemorySource source(file);
    return quickTimeChapters(moov, source);
}

std::optional<Chapters> quickTimeChapters(const Atom& moov, ByteSource& file) {
    std::optional<Chapters> chapters = quickTimeTitles(moov, file);
    if (chapters) attachPictures(*chapters, chapterPictures(moov, file));
    return chapters;
}

} // namespace vellumark::MP4
