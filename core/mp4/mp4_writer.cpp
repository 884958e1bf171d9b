// Writing an MP4: the movie atom is rebuilt and spliced back; the media data moves only when
// no free space next to the movie can take the change in size.
#include "base/text.h"
#include "io/file_bytes.h"
#include "mp4/mp4.h"
#include "records/vellumark_error.h"

#include <algorithm>
#include <stdexcept>

namespace vellumark::MP4 {

namespace {

constexpr std::uint64_t largest32 = 0xFFFFFFFF;

AtomList& childrenOf(Atom& parent) {
    if (!parent.children) parent.children.emplace();
    return *parent.children;
}

AtomPtr makeContainer(std::string type, Bytes payload = {}) {
    return std::make_shared<Atom>(std::move(type), std::move(payload), AtomList{});
}

// An item with one "data" child: the data type, a zero locale and the value.
AtomPtr makeItem(std::string_view type, std::uint32_t dataType, ByteView value) {
    Bytes payload;
    reserveInBulk(payload, 8 + value.size()); // a cover is large
    append(payload, be32bytes(dataType));
    append(payload, be32bytes(0));
    append(payload, value);
    AtomPtr node = makeContainer(std::string(type));
    node->children->push_back(std::make_shared<Atom>("data", std::move(payload)));
    return node;
}

// A "meta" with zero version and flags and a metadata handler ("mdir", "appl", no name).
AtomPtr makeMeta() {
    Bytes handler(8, 0);
    handler.reserve(25); // one allocation; growing instead makes GCC 12 -O3 warn falsely
    append(handler, std::string_view("mdirappl"));
    handler.resize(25, 0);
    AtomPtr meta = makeContainer("meta", Bytes(4, 0));
    meta->children->push_back(std::make_shared<Atom>("hdlr", std::move(handler)));
    return meta;
}

template <typename Make> AtomPtr childOrAppend(Atom& parent, std::string_view type, Make make) {
    if (AtomPtr found = parent.child(type)) return found;
    AtomPtr created = make();
    childrenOf(parent).push_back(created);
    return created;
}

// The item the catalogue entry makes of the tags; none when the tags leave it out.
AtomPtr rebuiltItem(const Item& entry, const Tags& tags) {
    switch (entry.kind) {
    case ItemKind::text: {
        const std::string& value = tags.*(entry.member);
        if (text::trimWhitespaceAndNewlines(value).empty()) return nullptr;
        return makeItem(
            entry.type, entry.dataType,
            ByteView(reinterpret_cast<const std::uint8_t*>(value.data()), value.size()));
    }
    case ItemKind::trackNumber: {
        const auto numbers = trackNumbers(tags.*(entry.member));
        if (!numbers) return nullptr;
        const auto [track, total] = *numbers;
        const Bytes value = {0,
                             0,
                             static_cast<std::uint8_t>(track >> 8),
                             static_cast<std::uint8_t>(track),
                             static_cast<std::uint8_t>(total >> 8),
                             static_cast<std::uint8_t>(total),
                             0,
                             0};
        return makeItem(entry.type, entry.dataType, value);
    }
    case ItemKind::genreNumber:
        return nullptr;
    case ItemKind::podcastFlag:
        return tags.isPodcast ? makeItem(entry.type, entry.dataType, Bytes{1}) : nullptr;
    case ItemKind::cover:
        if (!tags.artwork || tags.artwork->bytes().empty()) return nullptr;
        return makeItem(entry.type, tags.artwork->mime == "image/png" ? dataTypePNG : dataTypeJPEG,
                        tags.artwork->bytes());
    }
    return nullptr;
}

AtomList rebuiltItems(const TaggedFile& file) {
    AtomList rebuilt;
    for (const Item& entry : items)
        if (AtomPtr item = rebuiltItem(entry, file.tags)) rebuilt.push_back(std::move(item));
    if (file.mp4)
        for (const Bytes& raw : file.mp4->rawItems)
            rebuilt.push_back(std::make_shared<RawAtom>(raw));
    return rebuilt;
}

// The "stco" (4-byte entries) and "co64" (8-byte entries) tables of every track.
struct OffsetTable {
    Atom* atom;
    std::size_t width;

    // Only the entries the payload holds completely: a count claiming more reads 0 beyond the
    // payload, and 0 is never behind the movie.
    std::size_t count() const {
        const ByteView table = atom->content();
        const std::size_t held = table.size() > 8 ? (table.size() - 8) / width : 0;
        return std::min<std::size_t>(u32(table, 4), held);
    }
    std::uint64_t entry(std::size_t k) const {
        const ByteView table = atom->content();
        return width == 4 ? u32(table, 8 + 4 * k) : be64(table, 8 + 8 * k);
    }
    void set(std::size_t k, std::uint64_t value) {
        if (atom->view) { // a table viewed in the file becomes the tree's own before it changes
            atom->payload.assign(atom->view->begin(), atom->view->end());
            atom->view.reset();
        }
        const std::size_t at = 8 + width * k;
        for (std::size_t i = 0; i < width; ++i)
            atom->payload[at + i] = static_cast<std::uint8_t>(value >> (8 * (width - 1 - i)));
    }
};

std::vector<OffsetTable> offsetTables(Atom& moov) {
    std::vector<OffsetTable> tables;
    if (!moov.children) return tables;
    for (const AtomPtr& track : *moov.children) {
        if (!track || track->type != "trak") continue;
        const AtomPtr sampleTable = track->path("mdia", "minf", "stbl");
        if (!sampleTable) continue;
        if (const AtomPtr stco = sampleTable->child("stco")) tables.push_back({stco.get(), 4});
        if (const AtomPtr co64 = sampleTable->child("co64")) tables.push_back({co64.get(), 8});
    }
    return tables;
}

// Media data follows the movie when an "mdat" does, or when the scan of the top-level atoms
// stopped before the end of the file (a cut or damaged atom after the movie may still hold
// samples the chunk offsets point at).
bool mediaAfter(const std::vector<TopLevel>& atoms, std::size_t movie, std::size_t fileSize) {
    for (std::size_t i = movie + 1; i < atoms.size(); ++i)
        if (atoms[i].type == "mdat") return true;
    const TopLevel& last = atoms.back();
    return static_cast<std::uint64_t>(last.start + last.size) < fileSize;
}

// The length `serialized()` will give, without building the bytes.
std::uint64_t serializedLength(const Atom& atom) {
    if (dynamic_cast<const RawAtom*>(&atom)) return atom.payload.size();
    std::uint64_t length = 4 + fourCC(atom.type).size() + atom.content().size();
    if (atom.children)
        for (const AtomPtr& node : *atom.children)
            if (node) length += serializedLength(*node);
    return length;
}

// Serialises the new movie atom into the pieces of the new file. A leaf still viewed in the
// file that lands at the very offset it came from becomes a range of the file, so the large
// sample tables of a long book are neither copied nor compared when a save writes in place.
class MoviePieces {
public:
    // `length`: the bytes to come, reserved at once (untouched pages cost nothing).
    MoviePieces(FilePieces& out, ByteView original, std::uint64_t at, std::uint64_t length)
        : out_(out), original_(original), position_(at), end_(at + length) {
        pending_.reserve(length);
    }

    void add(const Atom& atom) {
        if (dynamic_cast<const RawAtom*>(&atom)) return addBytes(atom.serialized());
        const std::uint64_t length = serializedLength(atom);
        if (length > largest32)
            throw VellumarkError(
                "The metadata is too large to save: an MP4 atom must stay below 4 GB.");
        addBytes(be32bytes(static_cast<std::uint32_t>(length)));
        addBytes(fourCC(atom.type));
        addContent(atom);
        if (atom.children)
            for (const AtomPtr& node : *atom.children)
                if (node) add(*node);
    }

    void addBytes(ByteView bytes) {
        append(pending_, bytes);
        position_ += bytes.size();
    }

    // Call once, after the last piece.
    void finish() { out_.add(std::move(pending_)); }

private:
    // Below this, a range saves less than the piece costs.
    static constexpr std::size_t smallestRange = 512;

    void addContent(const Atom& atom) {
        const ByteView content = atom.content();
        const bool inFile =
            atom.view && content.size() >= smallestRange && liesWithin(content, original_);
        if (!inFile || static_cast<std::uint64_t>(content.data() - original_.data()) != position_)
            return addBytes(content);
        const std::uint64_t offset = position_;
        out_.add(std::move(pending_));
        out_.addRange(offset, content.size());
        position_ += content.size();
        pending_ = {};
        pending_.reserve(end_ - position_);
    }

    FilePieces& out_;
    ByteView original_;
    std::uint64_t position_;
    std::uint64_t end_;
    Bytes pending_;
};

} // namespace

void failOffsetOverflow() {
    throw VellumarkError("The file is too large to grow its metadata without 64-bit offsets.");
}

std::uint64_t movedOffset(std::uint64_t entry, std::int64_t by, std::int64_t after) {
    if (after >= 0 && entry <= static_cast<std::uint64_t>(after)) return entry;
    if (by >= 0) return entry + static_cast<std::uint64_t>(by);
    // Offsets never go below 0; only an entry pointing into the old movie itself could get there.
    const std::uint64_t down = 0 - static_cast<std::uint64_t>(by);
    return entry < down ? 0 : entry - down;
}

Bytes freeAtom(std::uint32_t size) {
    if (size < 8) throw std::invalid_argument("a free atom has at least 8 bytes");
    Bytes out = be32bytes(size);
    out.reserve(size); // one allocation; growing instead makes GCC 12 -O3 warn falsely
    append(out, std::string_view("free"));
    out.resize(size, 0);
    return out;
}

void rebuildMetadata(Atom& moov, const TaggedFile& file) {
    const AtomPtr udta = childOrAppend(moov, "udta", [] { return makeContainer("udta"); });
    const AtomPtr meta = childOrAppend(*udta, "meta", makeMeta);

    AtomPtr list = makeContainer("ilst");
    *list->children = rebuiltItems(file);
    AtomList& metaChildren = childrenOf(*meta);
    const auto oldList = std::find_if(metaChildren.begin(), metaChildren.end(),
                                      [](const AtomPtr& node) { return node->type == "ilst"; });
    if (oldList != metaChildren.end())
        *oldList = std::move(list);
    else
        metaChildren.push_back(std::move(list));

    AtomList& udtaChildren = childrenOf(*udta);
    std::erase_if(udtaChildren, [](const AtomPtr& node) { return node->type == "chpl"; });
    const Chapters chapters = normalized(file.tags.chapters, file.duration);
    if (!chapters.empty()) udtaChildren.push_back(std::make_shared<Atom>("chpl", nero(chapters)));
}

void shiftChunkOffsets(Atom& moov, std::int64_t by, std::int64_t after) {
    std::vector<OffsetTable> tables = offsetTables(moov);
    // Every 32-bit entry is checked before any changes, so a failure leaves the tree as it was.
    for (const OffsetTable& table : tables) {
        if (table.width != 4) continue;
        for (std::size_t k = 0; k < table.count(); ++k)
            if (movedOffset(table.entry(k), by, after) > largest32) failOffsetOverflow();
    }
    for (OffsetTable& table : tables)
        for (std::size_t k = 0; k < table.count(); ++k)
            if (const std::uint64_t entry = table.entry(k), moved = movedOffset(entry, by, after);
                moved != entry)
                table.set(k, moved);
}

FilePieces writePieces(const TaggedFile& file, ByteView original, const SaveOptions& options) {
    const std::vector<TopLevel> atoms = topLevel(original);
    const auto found = std::find_if(atoms.begin(), atoms.end(),
                                    [](const TopLevel& entry) { return entry.type == "moov"; });
    if (found == atoms.end())
        throw VellumarkError("This MP4 file has no movie header (moov atom).");
    const TopLevel old = *found;
    const auto movieStart = static_cast<std::uint64_t>(old.start);
    std::size_t index = static_cast<std::size_t>(found - atoms.begin());

    // A tree of views into the file spares copying the sample tables (megabytes in a long
    // book) twice; rebuilding or removing chapter tracks edits leaves of the tree, so it gets a
    // copy.
    const auto movieTree = [&](bool copy) {
        return (copy ? parse : parseViews)(original, "moov",
                                           static_cast<std::size_t>(contentStart(original, old)),
                                           static_cast<std::size_t>(old.start + old.size), false);
    };
    const bool writesTrack = options.quickTimeChapters == SaveOptions::QuickTimeChapters::write;
    AtomPtr moov = movieTree(writesTrack);
    const bool removesTracks =
        options.quickTimeChapters == SaveOptions::QuickTimeChapters::remove &&
        (chapterTextTrack(*moov) || chapterImageTrack(*moov));
    if (removesTracks) moov = movieTree(true);
    ChapterTrackData chapterData;
    if (writesTrack || removesTracks) {
        // The media data of chapter tracks written before goes with the tracks it held.
        if (index + 1 < atoms.size() && holdsOnlyChapterSamples(*moov, atoms[index + 1])) ++index;
        chapterData = rebuildChapterTrack(
            *moov, writesTrack ? normalized(file.tags.chapters, file.duration) : Chapters{});
    }
    rebuildMetadata(*moov, file);
    chapterData.fitOffsets(movieStart, serializedLength(*moov));
    // The new movie (with the chapter samples after it) takes the place of the old one (with
    // those it replaces). The placement depends only on the new length, so the movie is
    // serialised once, after any offset correction.
    const std::uint64_t movieEnd =
        static_cast<std::uint64_t>(atoms[index].start + atoms[index].size);
    const std::int64_t delta =
        static_cast<std::int64_t>(serializedLength(*moov) + chapterData.mediaData.size()) -
        static_cast<std::int64_t>(movieEnd - movieStart);

    Bytes freeSpace;
    std::uint64_t tailStart = movieEnd;
    // Set when the media moves: the fragments' own offsets to it, in the ranges kept.
    std::vector<FilePieces::Patch> fragmentOffsets;
    if (delta != 0 && mediaAfter(atoms, index, original.size())) {
        bool placed = false;
        // A free or skip atom right after the movie takes the change when what is left of it
        // is nothing or still a whole atom.
        if (index + 1 < atoms.size() &&
            (atoms[index + 1].type == "free" || atoms[index + 1].type == "skip")) {
            const TopLevel& next = atoms[index + 1];
            const std::int64_t rest = next.size - delta;
            if (rest == 0 || (rest >= 8 && static_cast<std::uint64_t>(rest) <= largest32)) {
                if (rest != 0) freeSpace = freeAtom(static_cast<std::uint32_t>(rest));
                tailStart = static_cast<std::uint64_t>(next.start + next.size);
                placed = true;
            }
        }
        if (!placed && delta <= -8 && static_cast<std::uint64_t>(-delta) <= largest32) {
            freeSpace = freeAtom(static_cast<std::uint32_t>(-delta));
            placed = true;
        }
        if (!placed) {
            shiftChunkOffsets(*moov, delta, old.start);
            fragmentOffsets = movedFragmentOffsets(original, atoms, delta, old.start);
        }
    }
    chapterData.placeAt(movieStart, serializedLength(*moov));
    FilePieces pieces;
    pieces.addRange(0, movieStart, fragmentOffsets);
    MoviePieces movie(pieces, original, movieStart,
                      serializedLength(*moov) + chapterData.mediaData.size() + freeSpace.size());
    movie.add(*moov);
    movie.addBytes(chapterData.mediaData);
    movie.addBytes(freeSpace);
    movie.finish();
    pieces.addRange(tailStart, original.size() - tailStart, fragmentOffsets);
    return pieces;
}

Bytes write(const TaggedFile& file, ByteView original, const SaveOptions& options) {
    return writePieces(file, original, options).flatten(original);
}

} // namespace vellumark::MP4
