// Writing chapters as a QuickTime chapter track: a disabled text track with one sample per
// chapter, laid out as ffmpeg's muxer and Apple's own files do, so Apple's players show them.
#include "mp4/mp4.h"
#include "records/vellumark_error.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vellumark::MP4 {

namespace {

constexpr std::uint32_t millisecondScale = 1000;
constexpr std::uint64_t largest32 = std::numeric_limits<std::uint32_t>::max();
// A sample's text length is a 16-bit field.
constexpr std::size_t maxSampleTitleBytes = 0xFFFF;

Bytes be16bytes(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

Bytes be64bytes(std::uint64_t value) {
    Bytes out = be32bytes(static_cast<std::uint32_t>(value >> 32));
    append(out, be32bytes(static_cast<std::uint32_t>(value)));
    return out;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) append(out, part);
    return out;
}

AtomPtr leaf(std::string type, Bytes payload) {
    return std::make_shared<Atom>(std::move(type), std::move(payload));
}

AtomPtr container(std::string type, AtomList children) {
    return std::make_shared<Atom>(std::move(type), Bytes{}, std::move(children));
}

// The unit matrix of the track and text headers: a, b, u, c, d, v, x, y, w, where a and d are
// 16.16 ones and w is a 2.30 one.
const Bytes unitMatrix = joined({be32bytes(0x00010000), Bytes(12, 0), be32bytes(0x00010000),
                                 Bytes(12, 0), be32bytes(0x40000000)});

// Version 0 with 32-bit times when they fit, version 1 otherwise; creation and modification
// times stay 0 so that saving the same chapters twice gives the same bytes.
Bytes versionedTimes(std::uint64_t duration, std::initializer_list<Bytes> middle) {
    const bool wide = duration > largest32;
    Bytes out = be32bytes(wide ? 0x01000000 : 0);
    const Bytes zeroTime(wide ? 8 : 4, 0);
    append(out, zeroTime);
    append(out, zeroTime);
    for (const Bytes& part : middle) append(out, part);
    append(out, wide ? be64bytes(duration) : be32bytes(static_cast<std::uint32_t>(duration)));
    return out;
}

// Flags 0: the track is neither enabled nor part of the movie's presentation, so players do not
// show the titles as subtitles, yet read them as chapters.
AtomPtr trackHeader(std::uint32_t id, std::uint64_t duration) {
    Bytes payload = versionedTimes(duration, {be32bytes(id), be32bytes(0)});
    append(payload, Bytes(8 + 2 + 2 + 2 + 2, 0)); // reserved, layer, group, volume, reserved
    append(payload, unitMatrix);
    append(payload, Bytes(8, 0)); // width and height
    return leaf("tkhd", std::move(payload));
}

AtomPtr mediaHeader(std::uint64_t duration) {
    Bytes payload = versionedTimes(duration, {be32bytes(millisecondScale)});
    append(payload, Bytes{0x55, 0xC4, 0, 0}); // language "und", quality 0
    return leaf("mdhd", std::move(payload));
}

AtomPtr handler() {
    Bytes payload(8, 0);
    append(payload, std::string_view("text"));
    append(payload, Bytes(12, 0));
    append(payload, std::string_view("Chapters"));
    payload.push_back(0);
    return leaf("hdlr", std::move(payload));
}

// The base media header of a QuickTime text track: "gmin" (graphics mode and colours) and the
// "text" atom with its matrix.
AtomPtr baseMediaHeader() {
    const Bytes gmin = {0, 0, 0, 0, 0x00, 0x40, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0, 0, 0, 0};
    return container("gmhd", {leaf("gmin", gmin), leaf("text", unitMatrix)});
}

// The media data is in this file: one "url " entry with the self-contained flag.
AtomPtr dataInformation() {
    const Bytes url = joined({be32bytes(12), Bytes{'u', 'r', 'l', ' ', 0, 0, 0, 1}});
    return container("dinf", {leaf("dref", joined({be32bytes(0), be32bytes(1), url}))});
}

// One "text" sample entry: no display flags beyond the defaults, black on transparent, one
// font (number 1, no name) in its font table.
AtomPtr sampleDescription() {
    const Bytes properties = joined({
        be32bytes(1),      // display flags
        Bytes{0, 0},       // horizontal and vertical justification
        Bytes(4, 0),       // background colour
        Bytes(8, 0),       // default text box
        Bytes{0, 0, 0, 0}, // style record: first and last character
        be16bytes(1),      // font number
        Bytes{0, 0},       // face, size
        Bytes(4, 0),       // text colour
        be32bytes(13),     // font table atom: size, type, one entry for font 1, empty name
        Bytes{'f', 't', 'a', 'b'},
        be16bytes(1),
        be16bytes(1),
        Bytes{0},
    });
    Bytes entry = joined({Bytes(6, 0), be16bytes(1), properties}); // reserved, data reference 1
    Bytes text = joined({be32bytes(static_cast<std::uint32_t>(8 + entry.size())),
                         Bytes{'t', 'e', 'x', 't'}, entry});
    return leaf("stsd", joined({be32bytes(0), be32bytes(1), text}));
}

// A sample: the text length, the UTF-8 title and an "encd" atom saying the text is UTF-8.
Bytes chapterSample(const std::string& title) {
    const std::string text = cutTitle(title, maxSampleTitleBytes);
    Bytes sample = be16bytes(static_cast<std::uint16_t>(text.size()));
    append(sample, text);
    append(sample, Bytes{0, 0, 0, 12, 'e', 'n', 'c', 'd', 0, 0, 1, 0});
    return sample;
}

// Consecutive chapters of equal length share one time-to-sample entry.
AtomPtr timeToSample(const std::vector<std::uint32_t>& durations) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    for (std::uint32_t duration : durations) {
        if (!runs.empty() && runs.back().second == duration)
            ++runs.back().first;
        else
            runs.emplace_back(1, duration);
    }
    Bytes payload = joined({be32bytes(0), be32bytes(static_cast<std::uint32_t>(runs.size()))});
    for (auto [count, duration] : runs)
        append(payload, joined({be32bytes(count), be32bytes(duration)}));
    return leaf("stts", std::move(payload));
}

// Chapter lengths in milliseconds, each a 32-bit sample duration.
std::vector<std::uint32_t> chapterDurations(const Chapters& chapters) {
    std::vector<std::uint32_t> durations;
    for (const ChapterMark& chapter : chapters) {
        const std::int64_t length =
            std::max<std::int64_t>(chapter.end.value_or(chapter.start) - chapter.start, 0);
        if (static_cast<std::uint64_t>(length) > largest32)
            throw VellumarkError("A chapter is too long for a QuickTime chapter track: chapters "
                                 "can last at most 49 days.");
        durations.push_back(static_cast<std::uint32_t>(length));
    }
    return durations;
}

// The media of a chapter track whose samples all sit in one chunk, with those samples.
struct ChapterMedia {
    AtomPtr media;
    AtomPtr sampleTable;
    Bytes samples;
    std::uint64_t duration = 0; // milliseconds
};

ChapterMedia chapterMedia(const Chapters& chapters) {
    ChapterMedia built;
    const std::vector<std::uint32_t> durations = chapterDurations(chapters);
    for (std::uint32_t duration : durations) built.duration += duration;
    const auto count = static_cast<std::uint32_t>(chapters.size());
    Bytes sizes = joined({be32bytes(0), be32bytes(0), be32bytes(count)});
    for (const ChapterMark& chapter : chapters) {
        const Bytes sample = chapterSample(chapter.title);
        append(sizes, be32bytes(static_cast<std::uint32_t>(sample.size())));
        append(built.samples, sample);
    }
    const Bytes oneChunk =
        joined({be32bytes(0), be32bytes(1), be32bytes(1), be32bytes(count), be32bytes(1)});
    built.sampleTable =
        container("stbl", {sampleDescription(), timeToSample(durations), leaf("stsc", oneChunk),
                           leaf("stsz", std::move(sizes)),
                           leaf("stco", joined({be32bytes(0), be32bytes(1), be32bytes(0)}))});
    built.media = container(
        "mdia", {mediaHeader(built.duration), handler(),
                 container("minf", {baseMediaHeader(), dataInformation(), built.sampleTable})});
    return built;
}

std::string handlerType(const Atom& track) {
    const AtomPtr hdlr = track.path("mdia", "hdlr");
    return hdlr ? typeString(hdlr->payload, 8) : std::string();
}

bool isSound(const Atom& track) {
    return handlerType(track) == "soun";
}

// The track a chapter reference finds, as the reader finds it, but never one that is heard or
// seen: a chapter-image track stays untouched.
AtomPtr replaceableChapterTrack(const Atom& moov) {
    const std::set<std::uint32_t> ids = chapterTrackIDs(moov);
    for (const AtomPtr& track : tracks(moov)) {
        const std::uint32_t id = trackID(*track);
        const std::string kind = handlerType(*track);
        if (id != 0 && ids.count(id) && kind != "soun" && kind != "vide") return track;
    }
    return nullptr;
}

std::vector<std::uint64_t> chunkOffsetsOf(const Atom& track) {
    const AtomPtr table = track.path("mdia", "minf", "stbl");
    return table ? chunkOffsets(*table) : std::vector<std::uint64_t>{};
}

std::uint32_t movieScale(const Atom& moov) {
    const AtomPtr header = moov.child("mvhd");
    if (!header || header->payload.empty()) return 0;
    return u32(header->payload, header->payload[0] == 1 ? 20 : 12);
}

// A new identifier above every track's, recorded as the movie's next one.
std::uint32_t newTrackID(Atom& moov) {
    std::uint32_t highest = 0;
    for (const AtomPtr& track : tracks(moov)) highest = std::max(highest, trackID(*track));
    if (highest == std::numeric_limits<std::uint32_t>::max())
        throw VellumarkError("This MP4 file has no room for another track.");
    const std::uint32_t id = highest + 1;
    if (const AtomPtr header = moov.child("mvhd")) {
        const std::size_t at = header->payload.empty() || header->payload[0] != 1 ? 96 : 108;
        if (fits(header->payload, at, 4) && u32(header->payload, at) <= id) {
            const Bytes next = be32bytes(id == largest32 ? id : id + 1);
            std::copy(next.begin(), next.end(), header->payload.begin() + static_cast<long>(at));
        }
    }
    return id;
}

// Adds `id` to the chapter reference of the first sound track (the first track without one).
void addReference(Atom& moov, std::uint32_t id) {
    AtomList all = tracks(moov);
    const auto sound =
        std::find_if(all.begin(), all.end(), [](const AtomPtr& t) { return isSound(*t); });
    const auto owner =
        sound != all.end() ? sound : std::find_if(all.begin(), all.end(), [&](const AtomPtr& t) {
            return trackID(*t) != id;
        });
    if (owner == all.end()) return;
    Atom& track = **owner;
    AtomPtr tref = track.child("tref");
    if (!tref) {
        tref = container("tref", {});
        auto& children = *track.children;
        const auto media = std::find_if(children.begin(), children.end(), [](const AtomPtr& node) {
            return node && node->type == "mdia";
        });
        children.insert(media, tref);
    }
    AtomPtr chap = tref->child("chap");
    if (!chap) {
        chap = leaf("chap", {});
        tref->children->push_back(chap);
    }
    append(chap->payload, be32bytes(id));
}

// Takes `id` out of every chapter reference; a reference left empty goes, and so does a "tref"
// left empty.
void removeReferences(Atom& moov, std::uint32_t id) {
    for (const AtomPtr& track : tracks(moov)) {
        const AtomPtr tref = track->child("tref");
        if (!tref) continue;
        for (const AtomPtr& chap : *tref->children) {
            if (!chap || chap->type != "chap") continue;
            Bytes kept;
            for (std::size_t at = 0; at + 4 <= chap->payload.size(); at += 4)
                if (u32(chap->payload, at) != id)
                    append(kept, ByteView(chap->payload).subspan(at, 4));
            chap->payload = std::move(kept);
        }
        std::erase_if(*tref->children, [](const AtomPtr& node) {
            return node && node->type == "chap" && node->payload.empty();
        });
        if (tref->children->empty())
            std::erase_if(*track->children, [&](const AtomPtr& node) { return node == tref; });
    }
}

} // namespace

ChapterTrackData::ChapterTrackData(Bytes mediaData, AtomPtr sampleTable)
    : mediaData(std::move(mediaData)), sampleTable_(std::move(sampleTable)) {}

void ChapterTrackData::fitOffsets(std::uint64_t movieStart, std::uint64_t movieLength) {
    if (!sampleTable_ || movieStart + movieLength + 8 <= largest32) return;
    for (AtomPtr& node : *sampleTable_->children)
        if (node->type == "stco")
            node = leaf("co64", joined({be32bytes(0), be32bytes(1), Bytes(8, 0)}));
}

void ChapterTrackData::placeAt(std::uint64_t movieStart, std::uint64_t movieLength) {
    if (!sampleTable_) return;
    const std::uint64_t samples = movieStart + movieLength + 8;
    if (const AtomPtr stco = sampleTable_->child("stco"))
        stco->payload =
            joined({be32bytes(0), be32bytes(1), be32bytes(static_cast<std::uint32_t>(samples))});
    else if (const AtomPtr co64 = sampleTable_->child("co64"))
        co64->payload = joined({be32bytes(0), be32bytes(1), be64bytes(samples)});
}

ChapterTrackData rebuildChapterTrack(Atom& moov, const Chapters& chapters) {
    const AtomPtr old = replaceableChapterTrack(moov);
    AtomList& children = *moov.children;
    if (chapters.empty()) {
        if (old) {
            removeReferences(moov, trackID(*old));
            std::erase_if(children, [&](const AtomPtr& node) { return node == old; });
        }
        return {};
    }

    ChapterMedia built = chapterMedia(chapters);
    const std::uint32_t scale = movieScale(moov);
    // In the movie's time scale; doubles, since milliseconds times a scale can pass 64 bits.
    const double length = std::min(
        std::round(static_cast<double>(built.duration) * scale / millisecondScale), 0x1p63);

    const std::uint32_t id = old ? trackID(*old) : newTrackID(moov);
    AtomPtr track =
        container("trak", {trackHeader(id, static_cast<std::uint64_t>(length)), built.media});
    if (old) {
        std::replace(children.begin(), children.end(), old, track);
    } else {
        // After the last track, so the movie's other children keep their order.
        auto last = std::find_if(children.rbegin(), children.rend(),
                                 [](const AtomPtr& node) { return node && node->type == "trak"; });
        children.insert(last.base(), track);
        addReference(moov, id);
    }
    return ChapterTrackData(Atom("mdat", std::move(built.samples)).serialized(), built.sampleTable);
}

bool holdsOnlyChapterSamples(const Atom& moov, const TopLevel& entry) {
    if (entry.type != "mdat") return false;
    const AtomPtr chapterTrack = replaceableChapterTrack(moov);
    if (!chapterTrack) return false;
    const auto inside = [&](std::uint64_t offset) {
        return offset >= static_cast<std::uint64_t>(entry.start) &&
               offset < static_cast<std::uint64_t>(entry.start + entry.size);
    };
    const std::vector<std::uint64_t> own = chunkOffsetsOf(*chapterTrack);
    if (own.empty() || !std::all_of(own.begin(), own.end(), inside)) return false;
    for (const AtomPtr& track : tracks(moov)) {
        if (track == chapterTrack) continue;
        const std::vector<std::uint64_t> offsets = chunkOffsetsOf(*track);
        if (std::any_of(offsets.begin(), offsets.end(), inside)) return false;
    }
    return true;
}

} // namespace vellumark::MP4
