#pragma once

#include "base/bytes.h"
#include "io/file_pieces.h"
#include "mp4/mp4_atom.h"
#include "mp4/mp4_state.h"
#include "records/chapter_mark.h"
#include "records/tags.h"
#include "tagged_file/tagged_file.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumark::MP4 {

// --- Metadata items (mp4_reader.cpp) ---

// Item and chapter text: UTF-8 with ill-formed sequences replaced, nothing trimmed.
std::string utf8(ByteView bytes);

// Data types of the "data" atom inside an item.
constexpr std::uint32_t dataTypeImplicit = 0;
constexpr std::uint32_t dataTypeUTF8 = 1;
constexpr std::uint32_t dataTypeJPEG = 13;
constexpr std::uint32_t dataTypePNG = 14;
constexpr std::uint32_t dataTypeInteger = 21;

// How an item's value maps onto the tags.
enum class ItemKind {
    text,        // the text of `member`
    trackNumber, // "trkn": track and total as 16-bit numbers, from and to the track text
    genreNumber, // "gnre": a genre table number; read only, the genre is written as text
    podcastFlag, // "pcst": one byte, non-zero for a podcast episode
    cover,       // "covr": the first image is the artwork (the data type tells PNG from JPEG)
};

// One item of "ilst": its type, its kind, the tag member a text item feeds and the data type
// it is written with.
struct Item {
    std::string_view type;
    ItemKind kind;
    Tags::TextKey member;
    std::uint32_t dataType;
};

// The item catalogue, walked by the reader and the writer alike, in the order the items are
// written; the text items come first.
extern const std::array<Item, 20> items;
// The text items of the catalogue.
extern const std::span<const Item, 16> textItems;

// Throws VellumarkError when the file has no top-level "moov". With an `owner` that keeps
// `data` alive, the cover points into `data` instead of a copy.
TaggedFile read(ByteView data, const std::shared_ptr<const void>& owner = {});
// The same on a file's bytes as a source gives them: the cover points into a piece of the
// source when the piece comes with an owner.
TaggedFile read(ByteSource& data);
// Takes one child of "ilst" into `tags`; false when the item is to be kept byte for byte. A
// cover shares `file`'s bytes when `owner` keeps them alive and the item lies in them.
bool readItem(const Atom& item, Tags& tags, ByteView file = {},
              const std::shared_ptr<const void>& owner = {});
// Milliseconds from "mvhd"; absent without a usable header or when the value does not fit.
std::optional<std::int64_t> movieDuration(const Atom& moov);
// The track text as (track, total) for "trkn"; absent when no track number is given.
std::optional<std::pair<int, int>> trackNumbers(std::string_view text);

// --- Chapters (mp4_chapters.cpp) ---

// A Nero chapter list ("chpl" payload); stops at the first entry that does not fit.
Chapters readNero(ByteView payload);
// The "chpl" payload for at most 255 chapters, titles cut to 255 bytes at a whole character.
Bytes nero(const Chapters& chapters);
// The chapters of the QuickTime chapter track a "chap" reference points at, with their links
// and pictures; absent when there is no usable one.
std::optional<Chapters> quickTimeChapters(const Atom& moov, ByteSource& file);
std::optional<Chapters> quickTimeChapters(const Atom& moov, ByteView file);
// The same without pictures: each text sample's start, title and link, and the other boxes of
// the sample kept for a save.
std::optional<Chapters> quickTimeTitles(const Atom& moov, ByteSource& file);
// The handler type of a track's media ("soun", "vide", "text"); empty without one.
std::string handlerType(const Atom& track);
// The track a "chap" reference names that holds the chapter titles: the first such track (in
// the movie's order) that is neither heard nor seen, whatever the order of the reference.
AtomPtr chapterTextTrack(const Atom& moov);
// The video track a "chap" reference names: the chapter pictures.
AtomPtr chapterImageTrack(const Atom& moov);
// One sample of a track: where its bytes lie (size 0 when they lie outside the file) and when
// it plays, in milliseconds.
struct TrackSample {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::int64_t start = 0;
    std::int64_t end = 0;
};
// The samples of a track in order; absent without a usable sample table. Bounded: no more
// than the file can hold one after another.
std::optional<std::vector<TrackSample>> trackSamples(const Atom& track, std::uint64_t fileSize);
// The movie's "trak" children, in order.
AtomList tracks(const Atom& moov);
// The identifier in a track's "tkhd"; 0 without a usable one.
std::uint32_t trackID(const Atom& track);
// The chunk offsets of a sample table: its "stco" entries, or without one its "co64" entries.
std::vector<std::uint64_t> chunkOffsets(const Atom& sampleTable);
// Every track identifier a "tref"/"chap" reference of any track names.
std::set<std::uint32_t> chapterTrackIDs(const Atom& moov);
// The UTF-8 title shortened to at most `maxBytes`, cut only between whole user-perceived
// characters.
std::string cutTitle(const std::string& title, std::size_t maxBytes);

// --- Chapter pictures (mp4_chapter_images.cpp) ---

// A sample of a chapter image track: when it shows, and its picture (none for a sample that
// holds no JPEG or PNG, as an empty one written for a chapter without a picture).
struct ChapterPicture {
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::optional<Artwork> artwork;
};
// The samples of the chapter image track, in order; none without one. A picture shares the
// file's bytes when the source gives pieces with owners.
std::vector<ChapterPicture> chapterPictures(const Atom& moov, ByteSource& file);
// Gives each chapter the picture showing at its start. `chapters` are in order of start; of
// several chapters at one start, each takes the next sample that starts there.
void attachPictures(Chapters& chapters, const std::vector<ChapterPicture>& pictures);

// The media of a chapter image track for `chapters` (in canonical form; `durations` their
// lengths, `duration` their sum): one sample per chapter, empty for a chapter without a
// picture, in chunks that start at `chunks` within `samples`. Absent when no chapter has one.
struct ChapterImageMedia {
    AtomPtr media;
    AtomPtr sampleTable;
    Bytes samples;
    std::vector<std::uint64_t> chunks;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};
std::optional<ChapterImageMedia> chapterImageMedia(const Chapters& chapters,
                                                   const std::vector<std::uint32_t>& durations,
                                                   std::uint64_t duration);
// Width and height of a PNG or JPEG from its header; absent when it has no readable one.
std::optional<std::pair<std::uint32_t, std::uint32_t>> imageSize(ByteView image);

// --- QuickTime chapter track writing (mp4_chapter_track.cpp) ---

// A chapter track built into a movie atom. Its samples go in `mediaData`, an "mdat" atom that
// the writer places right after the movie atom; `placeAt` then points the track at it.
class ChapterTrackData {
public:
    Bytes mediaData; // the complete "mdat" atom; empty when the movie has no chapter track now

    // A sample table of a chapter track and where its chunks start within the content of
    // `mediaData`.
    struct Table {
        AtomPtr sampleTable;
        std::vector<std::uint64_t> chunks;
    };

    ChapterTrackData() = default;
    ChapterTrackData(Bytes mediaData, std::vector<Table> tables);
    // Switches the track to 64-bit chunk offsets when the sample data would start beyond what
    // 32 bits hold; `movieStart` and `movieLength` say where the movie atom goes.
    void fitOffsets(std::uint64_t movieStart, std::uint64_t movieLength);
    // Points the tracks' chunks at the sample data that follows a movie atom placed there.
    void placeAt(std::uint64_t movieStart, std::uint64_t movieLength);

private:
    std::vector<Table> tables_;
};

// Writes `chapters` (in canonical form) as the movie's QuickTime chapter track: the track a
// "chap" reference finds is rebuilt under its identifier, or a new track is added and the first
// sound track refers to it. The chapter image track goes the same way: rebuilt or added next
// to it when a chapter has a picture, removed when none has. Without chapters both tracks and
// every reference to them go.
ChapterTrackData rebuildChapterTrack(Atom& moov, const Chapters& chapters);
// True when the top-level atom `entry` holds nothing but the samples of the chapter tracks
// `rebuildChapterTrack` would replace: no other track has a chunk in it. Such an atom can be
// dropped with the old tracks.
bool holdsOnlyChapterSamples(const Atom& moov, const TopLevel& entry);

// --- Writing (mp4_writer.cpp) ---

// The complete new file: the rebuilt movie atom spliced into `original`. Throws VellumarkError
// when the file has no movie atom or its 32-bit chunk offsets can not take the growth. The
// QuickTime chapter tracks are kept, rebuilt or removed as `options` says.
Bytes write(const TaggedFile& file, ByteView original, const SaveOptions& options = {});
// The same file as pieces: the bytes before the movie and the tail stay ranges of `original`,
// so a save copies the media data without holding a second copy of it.
FilePieces writePieces(const TaggedFile& file, ByteView original, const SaveOptions& options = {});
// Puts the items, kept items and Nero chapters of `file` into the movie atom, creating
// "udta" and "meta" when they are missing.
void rebuildMetadata(Atom& moov, const TaggedFile& file);
// A "free" atom of `size` bytes, header included; `size` is at least 8.
Bytes freeAtom(std::uint32_t size);
// Adds `by` to every "stco" and "co64" entry greater than `after`, in every track. Throws
// VellumarkError, leaving the tree unchanged, when a 32-bit entry would overflow.
void shiftChunkOffsets(Atom& moov, std::int64_t by, std::int64_t after);
// Where an absolute file offset points once the bytes behind `after` have moved by `by`.
std::uint64_t movedOffset(std::uint64_t entry, std::int64_t by, std::int64_t after);
// Throws the VellumarkError for a 32-bit offset that cannot take the growth of the movie.
[[noreturn]] void failOffsetOverflow();

// --- Movie fragments (mp4_fragments.cpp) ---

// New values for the absolute offsets in the movie fragments of `original` ("moof" and "mfra"
// among the top-level `atoms`) once the bytes behind `after` have moved by `by`: the base data
// offset of a track fragment ("tfhd" with that flag) and the fragment offsets of a random access
// table ("tfra"). Offsets relative to their fragment stay as they are. In file order; throws
// VellumarkError when a 32-bit fragment offset would overflow.
std::vector<FilePieces::Patch> movedFragmentOffsets(ByteView original,
                                                    const std::vector<TopLevel>& atoms,
                                                    std::int64_t by, std::int64_t after);

} // namespace vellumark::MP4
