// Writing chapters as a QuickTime chapter track: a disabled text track with one sample per
// chapter, laid out as ffmpeg's muxer and Apple's own files do, so Apple's players show them;
// beside it, when chapters have pictures, a chapter image track.
#include "mp4/mp4.h"
#include "mp4/mp4_track_parts.h"
#include "records/vellumark_error.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vellumark::MP4 {

namespace {

constexpr std::uint64_t largest32 = std::numeric_limits<std::uint32_t>::max();
// A sample's text length is a 16-bit field.
constexpr std::size_t maxSampleTitleBytes = 0xFFFF;
// The address in an "href" box has an 8-bit length.
constexpr std::size_t maxLinkBytes = 0xFF;

// The base media header of a QuickTime text track: "gmin" (graphics mode and colours) and the
// "text" atom with its matrix.
AtomPtr baseMediaHeader() {
    const Bytes gmin = {0, 0, 0, 0, 0x00, 0x40, 0x80, 0x00, 0x80, 0x00, 0x80, 0x00, 0, 0, 0, 0};
    return container("gmhd", {leaf("gmin", gmin), leaf("text", unitMatrix())});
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

// A link box as Apple's tools write one: the whole text (start and end as character offsets)
// links to the address, with no alternative text.
Bytes linkBox(const std::string& text, const std::string& url) {
    if (url.size() > maxLinkBytes)
        throw VellumarkError("A chapter link is too long for a QuickTime chapter track: links "
                             "can have at most 255 bytes.");
    const auto characters = std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80; // not a continuation byte
    });
    const auto end = static_cast<std::uint16_t>(std::min<std::ptrdiff_t>(characters, 0xFFFF));
    Bytes content =
        joined({be16bytes(0), be16bytes(end), Bytes{static_cast<std::uint8_t>(url.size())}});
    append(content, url);
    content.push_back(0);
    return Atom("href", std::move(content)).serialized();
}

// A sample: the text length, the UTF-8 title, an "encd" atom saying the text is UTF-8, the
// link, and the boxes the file held after this title while the title is unchanged (styles
// index into the text, so they go with a new one).
Bytes chapterSample(const ChapterMark& chapter) {
    const std::string text = cutTitle(chapter.title, maxSampleTitleBytes);
    Bytes sample = be16bytes(static_cast<std::uint16_t>(text.size()));
    append(sample, text);
    append(sample, Bytes{0, 0, 0, 12, 'e', 'n', 'c', 'd', 0, 0, 1, 0});
    if (chapter.url && !chapter.url->empty()) append(sample, linkBox(text, *chapter.url));
    if (chapter.kept && chapter.kept->textSampleTitle == chapter.title)
        append(sample, chapter.kept->textSampleBoxes);
    return sample;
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

// The media of the text track, whose samples all sit in one chunk, with those samples.
struct ChapterMedia {
    AtomPtr media;
    AtomPtr sampleTable;
    Bytes samples;
};

ChapterMedia chapterMedia(const Chapters& chapters, const std::vector<std::uint32_t>& durations,
                          std::uint64_t duration) {
    ChapterMedia built;
    std::vector<std::uint32_t> sizes;
    for (const ChapterMark& chapter : chapters) {
        const Bytes sample = chapterSample(chapter);
        sizes.push_back(static_cast<std::uint32_t>(sample.size()));
        append(built.samples, sample);
    }
    const auto count = static_cast<std::uint32_t>(chapters.size());
    const Bytes oneChunk =
        joined({be32bytes(0), be32bytes(1), be32bytes(1), be32bytes(count), be32bytes(1)});
    built.sampleTable =
        container("stbl", {sampleDescription(), timeToSample(durations), leaf("stsc", oneChunk),
                           sampleSizes(sizes),
                           leaf("stco", joined({be32bytes(0), be32bytes(1), be32bytes(0)}))});
    built.media = container(
        "mdia", {mediaHeader(duration), handler("text", "Chapters"),
                 container("minf", {baseMediaHeader(), dataInformation(), built.sampleTable})});
    return built;
}

bool isSound(const Atom& track) {
    return handlerType(track) == "soun";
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

// Adds `id` to the chapter reference of the first sound track (without one, of the first track
// that is no chapter track).
void addReference(Atom& moov, std::uint32_t id) {
    AtomList all = tracks(moov);
    const std::set<std::uint32_t> referenced = chapterTrackIDs(moov);
    const auto sound =
        std::find_if(all.begin(), all.end(), [](const AtomPtr& t) { return isSound(*t); });
    const auto owner =
        sound != all.end() ? sound : std::find_if(all.begin(), all.end(), [&](const AtomPtr& t) {
            return trackID(*t) != id && !referenced.count(trackID(*t));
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

// Takes the track and every reference to it out of the movie.
void removeTrack(Atom& moov, const AtomPtr& track) {
    removeReferences(moov, trackID(*track));
    std::erase_if(*moov.children, [&](const AtomPtr& node) { return node == track; });
}

// Puts `track` in the place of `old`, or without one after `after` (or after the last track)
// and refers to it from the sound track.
void placeTrack(Atom& moov, const AtomPtr& old, const AtomPtr& track, const AtomPtr& after) {
    AtomList& children = *moov.children;
    if (old) {
        std::replace(children.begin(), children.end(), old, track);
        return;
    }
    auto at = after ? std::find(children.begin(), children.end(), after) : children.end();
    if (at == children.end()) {
        // After the last track, so the movie's other children keep their order.
        auto last = std::find_if(children.rbegin(), children.rend(),
                                 [](const AtomPtr& node) { return node && node->type == "trak"; });
        at = last.base();
    } else {
        ++at;
    }
    children.insert(at, track);
    addReference(moov, trackID(*track));
}

} // namespace

ChapterTrackData::ChapterTrackData(Bytes mediaData, std::vector<Table> tables)
    : mediaData(std::move(mediaData)), tables_(std::move(tables)) {}

void ChapterTrackData::fitOffsets(std::uint64_t movieStart, std::uint64_t movieLength) {
    std::uint64_t last = 0;
    for (const Table& table : tables_)
        for (std::uint64_t chunk : table.chunks) last = std::max(last, chunk);
    if (tables_.empty() || movieStart + movieLength + 8 + last <= largest32) return;
    for (const Table& table : tables_)
        for (AtomPtr& node : *table.sampleTable->children)
            if (node->type == "stco")
                node =
                    leaf("co64", joined({be32bytes(0),
                                         be32bytes(static_cast<std::uint32_t>(table.chunks.size())),
                                         Bytes(8 * table.chunks.size(), 0)}));
}

void ChapterTrackData::placeAt(std::uint64_t movieStart, std::uint64_t movieLength) {
    const std::uint64_t samples = movieStart + movieLength + 8;
    for (const Table& table : tables_) {
        const auto count = static_cast<std::uint32_t>(table.chunks.size());
        if (const AtomPtr stco = table.sampleTable->child("stco")) {
            stco->payload = joined({be32bytes(0), be32bytes(count)});
            for (std::uint64_t chunk : table.chunks)
                append(stco->payload, be32bytes(static_cast<std::uint32_t>(samples + chunk)));
        } else if (const AtomPtr co64 = table.sampleTable->child("co64")) {
            co64->payload = joined({be32bytes(0), be32bytes(count)});
            for (std::uint64_t chunk : table.chunks)
                append(co64->payload, be64bytes(samples + chunk));
        }
    }
}

ChapterTrackData rebuildChapterTrack(Atom& moov, const Chapters& chapters) {
    const AtomPtr oldText = chapterTextTrack(moov);
    const AtomPtr oldImages = chapterImageTrack(moov);
    if (chapters.empty()) {
        if (oldText) removeTrack(moov, oldText);
        if (oldImages) removeTrack(moov, oldImages);
        return {};
    }

    const std::vector<std::uint32_t> durations = chapterDurations(chapters);
    std::uint64_t duration = 0;
    for (std::uint32_t length : durations) duration += length;
    ChapterMedia text = chapterMedia(chapters, durations, duration);
    std::optional<ChapterImageMedia> images = chapterImageMedia(chapters, durations, duration);

    const std::uint32_t scale = movieScale(moov);
    // In the movie's time scale; doubles, since milliseconds times a scale can pass 64 bits.
    const auto length = static_cast<std::uint64_t>(
        std::min(std::round(static_cast<double>(duration) * scale / millisecondScale), 0x1p63));

    const std::uint32_t textID = oldText ? trackID(*oldText) : newTrackID(moov);
    const AtomPtr textTrack = container("trak", {trackHeader(textID, length), text.media});
    placeTrack(moov, oldText, textTrack, nullptr);

    Bytes samples = std::move(text.samples);
    std::vector<ChapterTrackData::Table> tables = {{text.sampleTable, {0}}};
    if (!images) {
        if (oldImages) removeTrack(moov, oldImages);
    } else {
        const std::uint32_t imageID = oldImages ? trackID(*oldImages) : newTrackID(moov);
        const AtomPtr imageTrack = container(
            "trak", {trackHeader(imageID, length, images->width, images->height), images->media});
        placeTrack(moov, oldImages, imageTrack, textTrack);
        for (std::uint64_t& chunk : images->chunks) chunk += samples.size();
        tables.push_back({images->sampleTable, std::move(images->chunks)});
        append(samples, images->samples);
    }
    if (samples.size() > largest32 - 8)
        throw VellumarkError("The chapter pictures are too large to save: together they must "
                             "stay below 4 GB.");
    return ChapterTrackData(Atom("mdat", std::move(samples)).serialized(), std::move(tables));
}

bool holdsOnlyChapterSamples(const Atom& moov, const TopLevel& entry) {
    if (entry.type != "mdat") return false;
    AtomList chapterTracks;
    for (AtomPtr track : {chapterTextTrack(moov), chapterImageTrack(moov)})
        if (track) chapterTracks.push_back(std::move(track));
    if (chapterTracks.empty()) return false;
    const auto inside = [&](std::uint64_t offset) {
        return offset >= static_cast<std::uint64_t>(entry.start) &&
               offset < static_cast<std::uint64_t>(entry.start + entry.size);
    };
    bool any = false;
    for (const AtomPtr& track : chapterTracks) {
        const std::vector<std::uint64_t> own = chunkOffsetsOf(*track);
        if (!std::all_of(own.begin(), own.end(), inside)) return false;
        any = any || !own.empty();
    }
    if (!any) return false;
    for (const AtomPtr& track : tracks(moov)) {
        if (std::find(chapterTracks.begin(), chapterTracks.end(), track) != chapterTracks.end())
            continue;
        const std::vector<std::uint64_t> offsets = chunkOffsetsOf(*track);
        if (std::any_of(offsets.begin(), offsets.end(), inside)) return false;
    }
    return true;
}

} // namespace vellumark::MP4
