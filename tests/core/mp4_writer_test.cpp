/*
 * Builds small MP4 files byte by byte, writes an edited record into them and compares the result
 * with the bytes expected. Most layout tests use one builder for both sides: called with the old
 * title it gives the original, called with the new title (and what is left of any free atom) it
 * gives the expected file, so every size and offset is checked at once. The record is either read
 * from the original and retitled, or filled by hand where the items themselves matter. Tests that
 * care only about the movie parse it back out of the written file and compare its serialized form.
 */
#include "mp4/mp4.h"
#include "mp4_builder.h"
#include "records/vellumark_error.h"
#include "tagged_file/tagged_file.h"

#include <gtest/gtest.h>

using namespace vellumark;
using namespace vellumark::test;
using namespace vellumark::test::mp4;

using MP4::AtomPtr;

namespace {

// Two samples of 10 bytes each, so the second one always starts 10 bytes after the first; the
// builders rely on this when they write `at + 10`.
const Bytes media = bytesOf("SAMPLE-ONESAMPLE-TWO");

// The chunk offset table comes in ready made, so the same movie can carry "stco" or "co64"
// entries. Only the title's length and the table decide the size. With `largeHeader` the atom has
// the 16-byte header with a 64-bit size instead of the usual 8 bytes.
Bytes titledMovie(std::string_view title, const Bytes& offsetTable, bool largeHeader = false) {
    const Bytes content =
        concat({mvhd(1000, 5000), track(1, 1000, container("stbl", {offsetTable})),
                metadata({textItem("\xA9nam", title)})});
    return largeHeader ? largeAtom("moov", content) : atom("moov", content);
}

// ftyp, a movie titled `title`, `gap`, then the media data; the track's two chunk offsets point
// at the two samples wherever the media data lies.
Bytes movieFirst(std::string_view title, const Bytes& gap, bool largeHeader = false) {
    // The offsets depend on the movie's size and the movie contains the offsets. Building it once
    // with zeros breaks the circle, because an "stco" entry takes four bytes whatever its value;
    // the table must have the same number of entries in both builds.
    const std::size_t movieSize = titledMovie(title, stco({0, 0}), largeHeader).size();
    // The final 8 is the header of "mdat": chunk offsets count from the start of the file to the
    // sample bytes, not to the atom around them.
    const auto at = static_cast<std::uint32_t>(ftyp().size() + movieSize + gap.size() + 8);
    return concat(
        {ftyp(), titledMovie(title, stco({at, at + 10}), largeHeader), gap, atom("mdat", media)});
}

// ftyp, the media data, the movie, then `after`.
Bytes movieLast(std::string_view title, const Bytes& after = {}) {
    // The media lies before the movie here, so its offsets do not depend on the title or on
    // `after`, and a single build of the movie is enough.
    const auto at = static_cast<std::uint32_t>(ftyp().size() + 8);
    return concat({ftyp(), atom("mdat", media), titledMovie(title, stco({at, at + 10})), after});
}

// Starts from the record as read, so the title is the only edit and the movie's change in size
// comes from the title's length, apart from a header that is written in another form.
TaggedFile retitled(ByteView original, std::string title) {
    TaggedFile file = MP4::read(original);
    file.tags.title = std::move(title);
    return file;
}

// `size` counts the 8-byte header too, as in the atom's own size field. It must be at least 8, or
// the unsigned subtraction wraps around.
Bytes freeOf(std::size_t size) {
    return atom("free", Bytes(size - 8, 0));
}

// ftyp, a movie titled `title` whose samples all lie in fragments, `gap`, two fragments, then
// their random access tables. The first fragment's header holds its own offset; the second, in
// a "moof" with a 16-byte header, has a track fragment counting from the "moof" and one holding
// its offset. Every absolute offset points where its fragment lies, but the last table entry,
// which points into "ftyp", before the movie.
Bytes fragmented(std::string_view title, const Bytes& gap = {}) {
    // The movie's own chunk offset table is empty, so nothing in it needs shifting; the offsets
    // that must follow the media are all in the fragments and the tables after them.
    const Bytes head = concat({ftyp(),
                               movie({mvhd(1000, 0), track(1, 1000, container("stbl", {stco({})})),
                                      mvex(), metadata({textItem("\xA9nam", title)})}),
                               gap});
    // The first "moof" starts right after the head, so the head's length is its absolute offset. A
    // title one character longer raises this and every value derived from it by one.
    const std::uint64_t first = head.size();
    const Bytes one = concat({moof(1, {traf(first)}), atom("mdat", media)});
    const std::uint64_t second = first + one.size();
    // The first track fragment gets no absolute offset and must come out of a write unchanged,
    // while its neighbour's must move. The 16-byte header checks that the offset field is also
    // found when the content does not start 8 bytes into the atom.
    const Bytes two = concat({moof(2, {traf(std::nullopt), traf(second, 110)}, true),
                              atom("mdat", concat({media, media}))});
    // The tables come last, so their size influences none of the offsets in them. The version 0
    // table lists the fragments in reverse and ends with 16, which must stay 16: each entry has to
    // be judged by its own value, not by its position in the table.
    return concat({head, one, two, mfra({tfra(1, {first, second}), tfra(0, {second, first, 16})})});
}

// Returns the message of a failed write, or an empty text when the write succeeds, so comparing
// with a message also fails if nothing was thrown. Other exception types pass through to the test.
std::string errorOf(const TaggedFile& file, ByteView original) {
    try {
        MP4::write(file, original);
    } catch (const VellumarkError& error) {
        return error.message();
    }
    return "";
}

// Parses the first top-level "moov" from the end of its header to the end of the atom, so both
// header sizes work. Gives nullptr when there is none; a caller that goes on to dereference the
// result needs a file with a movie.
AtomPtr movieOf(ByteView bytes) {
    const auto entry = MP4::firstTopLevel(bytes, "moov");
    if (!entry) return nullptr;
    return MP4::parse(bytes, "moov", static_cast<std::size_t>(MP4::contentStart(bytes, *entry)),
                      static_cast<std::size_t>(entry->start + entry->size), false);
}

} // namespace

// A size of 8 is the limit: the atom is its header alone, with no zeros after it.
TEST(MP4Write, FreeAtomHasItsSizeAndZeros) {
    EXPECT_EQ(MP4::freeAtom(8), concat({be32(8), bytesOf("free")}));
    EXPECT_EQ(MP4::freeAtom(1000), freeOf(1000));
}

// The edited record plays no part here: even an empty one cannot be written, since the write needs
// an existing movie to replace.
TEST(MP4Write, FileWithoutMovieAtomFails) {
    const Bytes noMovie = concat({ftyp(), atom("mdat", media)});
    EXPECT_EQ(errorOf(TaggedFile{}, noMovie), "This MP4 file has no movie header (moov atom).");
}

// Each case: the original file, the new title, and the whole file the write must produce.
TEST(MP4Write, PlacesTheNewMovie) {
    // With an old title of 40 one-byte characters, `title(n)` changes the movie's size by n - 40
    // bytes: `title(240)` grows it by 200, `title(35)` shrinks it by 5.
    const std::string old(40, 'a');
    const auto title = [](std::size_t length) { return std::string(length, 'b'); };
    // 992 bytes of payload and the 8-byte header make 1000. The payload is not zero, so a leftover
    // of it would show when the atom is turned into a zeroed free atom.
    const Bytes skip1000 = atom("skip", Bytes(992, 0x5A));
    // The media data atom claims more bytes than the file has, so the scan of the top-level
    // atoms stops before it; its samples must still move with their offsets.
    const auto cutShort = [](Bytes bytes) {
        // Raises the lowest byte of the big-endian size of "mdat", which must be the last atom:
        // its header starts 28 bytes before the end of the file (8 + 20), and the size field's
        // fourth byte is 25 before it. The size goes from 28 to 29, one more than there is.
        bytes[bytes.size() - media.size() - 5] += 1;
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes original;
        std::string title;
        Bytes expected;
    };
    // What remains of the space must be nothing or at least 8 bytes, the smallest atom. Growth of
    // 200 beside 1000 free bytes leaves 800 and the media stays; growth of 996 would leave 4, so
    // the free atom is kept whole and the media moves by 996. Shrinking by 10 leaves room for a
    // free atom of 10, while shrinking by 5 does not, so the media moves forward. Shrinking by 5
    // before an 8-byte free atom gives one of 13.
    const Case cases[] = {
        {"movie last: the file grows, no offset moves", movieLast(old), title(70),
         movieLast(title(70))},
        {"movie last: a free atom after it is not used", movieLast(old, freeOf(1000)), title(70),
         movieLast(title(70), freeOf(1000))},
        {"same size: nothing changes", movieFirst(old, {}), title(40), movieFirst(title(40), {})},
        {"free atom takes growth of 200", movieFirst(old, freeOf(1000)), title(240),
         movieFirst(title(240), freeOf(800))},
        {"free atom used up exactly", movieFirst(old, freeOf(1000)), title(1040),
         movieFirst(title(1040), {})},
        {"free atom would keep 4 bytes: media moves", movieFirst(old, freeOf(1000)), title(1036),
         movieFirst(title(1036), freeOf(1000))},
        {"skip atom becomes a smaller free atom", movieFirst(old, skip1000), title(240),
         movieFirst(title(240), freeOf(800))},
        {"skip atom used up exactly", movieFirst(old, skip1000), title(1040),
         movieFirst(title(1040), {})},
        {"shrinking into a free atom enlarges it", movieFirst(old, freeOf(8)), title(35),
         movieFirst(title(35), freeOf(13))},
        {"growth of 3 with an 8-byte free atom moves the media", movieFirst(old, freeOf(8)),
         title(43), movieFirst(title(43), freeOf(8))},
        {"shrink by 10: a free atom fills the gap", movieFirst(old, {}), title(30),
         movieFirst(title(30), freeOf(10))},
        {"shrink by 8: the smallest free atom", movieFirst(old, {}), title(32),
         movieFirst(title(32), freeOf(8))},
        {"shrink by 5: media moves forward", movieFirst(old, {}), title(35),
         movieFirst(title(35), {})},
        {"grow without free atom: media moves", movieFirst(old, {}), title(41),
         movieFirst(title(41), {})},
        {"large-size movie header comes back 8 bytes shorter", movieFirst(old, {}, true), old,
         movieFirst(old, freeOf(8))},
        {"media data cut short after the movie", cutShort(movieFirst(old, {})), title(45),
         cutShort(movieFirst(title(45), {}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole file is compared, so a wrong chunk offset, a stale byte in a free atom or a
        // change outside the movie fails the case.
        EXPECT_EQ(MP4::write(retitled(c.original, c.title), c.original), c.expected);
    }
}

TEST(MP4Write, PiecesKeepTheUnchangedBytesAsRanges) {
    const Bytes original = movieFirst("old", {});
    const FilePieces pieces = MP4::writePieces(retitled(original, "new title"), original);
    // The bytes before the movie, the new movie, and the bytes from its old end on. There is no
    // free atom in between, so nothing else is rewritten.
    ASSERT_EQ(pieces.pieces.size(), 3u);
    const std::uint64_t movieStart = ftyp().size();
    // The 8 is the header of "mdat", which follows the movie directly and belongs to the unchanged
    // range.
    const std::uint64_t movieEnd = original.size() - media.size() - 8;
    EXPECT_EQ(std::get<FilePieces::Range>(pieces.pieces[0]), (FilePieces::Range{0, movieStart}));
    // A range is a start and a length, both in the original file, even though these bytes land 6
    // further on in the new one.
    EXPECT_EQ(std::get<FilePieces::Range>(pieces.pieces[2]),
              (FilePieces::Range{movieEnd, original.size() - movieEnd}));
    // Ranges hold no bytes themselves, so joining the pieces needs the same original the write was
    // given.
    EXPECT_EQ(pieces.flatten(original), movieFirst("new title", {}));
}

// Media before and after the movie: only offsets behind the movie start move, in "stco" and
// "co64" tables of every track alike.
TEST(MP4Write, ShiftsOnlyOffsetsBehindTheMovie) {
    const Bytes early = bytesOf("EARLY-SAMPLE");
    const auto build = [&](std::string_view title) {
        // Each track has one sample in the early media and one in the late media, so a single
        // table mixes an entry that stays with one that moves. The new title is 7 characters
        // longer: `a` and `a + 6` must stay, `late` and `late + 10` must rise by 7.
        const auto tracks = [&](std::uint64_t late) {
            const auto a = static_cast<std::uint32_t>(ftyp().size() + 8);
            return concat(
                {mvhd(1000, 5000),
                 track(1, 1000, container("stbl", {stco({a, static_cast<std::uint32_t>(late)})})),
                 track(2, 1000, container("stbl", {co64({a + 6, late + 10})})),
                 metadata({textItem("\xA9nam", title)})});
        };
        // Built with 0 only to learn the size, which does not depend on the value of `late`; both
        // entry widths are fixed.
        const std::size_t movieSize = atom("moov", tracks(0)).size();
        const std::uint64_t late = ftyp().size() + early.size() + 8 + movieSize + 8;
        return concat(
            {ftyp(), atom("mdat", early), atom("moov", tracks(late)), atom("mdat", media)});
    };
    const Bytes original = build("title");
    EXPECT_EQ(MP4::write(retitled(original, "longer title"), original), build("longer title"));
}

// Movie fragments point at their media with absolute offsets of their own: each moves with
// the media, and offsets relative to a fragment stay as they are.
TEST(MP4Write, FragmentOffsetsMoveWithTheMedia) {
    const std::string old(40, 'a');
    const auto title = [](std::size_t length) { return std::string(length, 'b'); };
    struct Case {
        const char* name;
        Bytes original;
        std::string title;
        Bytes expected;
    };
    // The same placement rules as for a plain file: growth of 20 out of 100 free bytes leaves 80
    // and no fragment moves, while growth of 1 without a free atom moves every fragment by 1.
    const Case cases[] = {
        {"grow by 1: the fragments move", fragmented(old), title(41), fragmented(title(41))},
        {"grow by 300", fragmented(old), title(340), fragmented(title(340))},
        {"shrink by 5: the fragments move forward", fragmented(old), title(35),
         fragmented(title(35))},
        {"shrink by 10: a free atom fills the gap", fragmented(old), title(30),
         fragmented(title(30), freeOf(10))},
        {"a free atom takes the growth: nothing moves", fragmented(old, freeOf(100)), title(60),
         fragmented(title(60), freeOf(80))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MP4::write(retitled(c.original, c.title), c.original), c.expected);
    }

    // Only the offset fields are new bytes: the rest of every fragment is a range of the file.
    const Bytes original = fragmented(old);
    // One character of growth is enough to make the fragments move, so their offset fields have to
    // be written anew.
    const FilePieces pieces = MP4::writePieces(retitled(original, title(41)), original);
    // Counts only the pieces that carry bytes of their own. The three version 0 entries include
    // the one pointing into "ftyp": a table's entries are written as one block, even where one of
    // them keeps its value.
    std::uint64_t written = 0;
    for (const FilePieces::Piece& piece : pieces.pieces)
        if (const auto* bytes = std::get_if<Bytes>(&piece)) written += bytes->size();
    const std::uint64_t movie = movieOf(fragmented(title(41)))->serialized().size();
    // Two "tfhd" offsets; the entries of a version 1 and a version 0 table.
    EXPECT_EQ(written, movie + 2 * 8 + 2 * 19 + 3 * 20);
}

TEST(MP4Write, ThirtyTwoBitOffsetsThatWouldOverflowFailTheWrite) {
    const auto build = [](std::string_view title, const Bytes& table) {
        return concat({ftyp(), titledMovie(title, table), atom("mdat", media)});
    };
    // Equals 0xFFFFFFFA, so 5 can be added before a 32-bit field is full. It points far beyond
    // this small file, which does not matter: offsets are shifted by their value, without looking
    // at what lies there.
    const std::uint64_t high = 0x100000000ull - 6;
    const Bytes narrow = build("title", stco({static_cast<std::uint32_t>(high)}));
    // Eight more characters would give 0x100000002, which does not fit in 32 bits. The write must
    // fail instead of storing the wrapped value 2.
    EXPECT_EQ(errorOf(retitled(narrow, "title++++++++"), narrow),
              "The file is too large to grow its metadata without 64-bit offsets.");
    // Growth of 5 still fits exactly.
    EXPECT_EQ(MP4::write(retitled(narrow, "title+++++"), narrow),
              build("title+++++", stco({0xFFFFFFFFu})));

    // The same offset in a 64-bit table has room for the growth of 8 that failed above.
    const Bytes wide = build("title", co64({high}));
    EXPECT_EQ(MP4::write(retitled(wide, "title++++++++"), wide),
              build("title++++++++", co64({high + 8})));

    // The same for the fragment offsets of a random access table.
    const auto tables = [](std::string_view title, std::uint64_t narrow, std::uint64_t wide) {
        return concat({ftyp(), titledMovie(title, stco({})), atom("mdat", media),
                       mfra({tfra(0, {narrow}), tfra(1, {wide})})});
    };
    // Both tables hold the same offset, but only the version 0 one has 32-bit fields. It alone
    // makes the growth of 8 fail; with 5 it ends at exactly 0xFFFFFFFF.
    const Bytes fragmentTables = tables("title", high, high);
    EXPECT_EQ(errorOf(retitled(fragmentTables, "title++++++++"), fragmentTables),
              "The file is too large to grow its metadata without 64-bit offsets.");
    EXPECT_EQ(MP4::write(retitled(fragmentTables, "title+++++"), fragmentTables),
              tables("title+++++", 0xFFFFFFFFu, high + 5));
}

// The second argument is the distance to move, the third the position behind which offsets move:
// with 150, an entry of 100 stays and one of 200 changes.
TEST(MP4Write, ShiftChunkOffsetsChangesNothingWhenItFails) {
    const Bytes movieBytes =
        movie({track(1, 1000, container("stbl", {stco({100, 200})})),
               track(2, 1000, container("stbl", {stco({0xFFFFFFF0u})})),
               // A count claiming more entries than the payload holds.
               track(3, 1000, container("stbl", {table("co64", 1000, be64(300))}))});
    const AtomPtr moov = movieOf(concat({ftyp(), movieBytes}));
    // Track 1 could take the shift (200 to 232), but 0xFFFFFFF0 + 0x20 overflows in track 2. Since
    // track 1 comes first, it stays untouched only if all tables are checked before the first one
    // is changed.
    EXPECT_THROW(MP4::shiftChunkOffsets(*moov, 0x20, 150), VellumarkError);
    EXPECT_EQ(moov->serialized(), movieBytes);

    // A negative distance stands for media moving forward. In the table claiming 1000 entries only
    // the one that is present moves, 300 to 295, and the claimed count is kept as it was.
    MP4::shiftChunkOffsets(*moov, -5, 150);
    EXPECT_EQ(moov->serialized(),
              movie({track(1, 1000, container("stbl", {stco({100, 195})})),
                     track(2, 1000, container("stbl", {stco({0xFFFFFFEBu})})),
                     track(3, 1000, container("stbl", {table("co64", 1000, be64(295))}))}));
}

TEST(MP4Write, ItemsInCatalogueOrderWithTheirDataTypes) {
    TaggedFile tagged;
    Tags& tags = tagged.tags;
    // Gives each text field a value made from its own name, so two fields swapped in the written
    // list cannot compare equal.
    for (std::size_t i = 0; i < Tags::textKeys.size(); ++i)
        tags.*(Tags::textKeys[i]) = std::string(Tags::textNames[i]) + " value";
    tags.track = "3/12";
    tags.isPodcast = true;
    // The bytes start like a JPEG but the type says PNG. The expected item has data type 14 (PNG),
    // so the stated type decides and the bytes are not inspected.
    tags.artwork = Artwork(bytesOf("\xFF\xD8 jpeg bytes"), "image/png");
    const Bytes freeform =
        container("----", {atom("mean", bytesOf("....com.example")),
                           atom("name", bytesOf("....NOTE")), data(1, bytesOf("kept"))});
    const Bytes secondCover = item("covr", 13, bytesOf("second"));
    tagged.mp4 = MP4State();
    // Items kept as raw bytes must come back unchanged and in this order, after the ones made from
    // the tags. The second "covr" stays an item of its own and is not merged with the artwork.
    tagged.mp4->rawItems = {freeform, secondCover};
    tagged.mp4->hasQuickTimeChapters = true;

    const auto text = [&](std::string_view type, const std::string& value, std::uint32_t kind = 1) {
        return item(type, kind, bytesOf(value));
    };
    // Names such as "\xA9" "ART" are split because a hex escape takes in every hex digit that
    // follows: the A of "ART" or the d of "day" would become part of it. "\xA9nam" needs no split,
    // as n is not a hex digit.
    const Bytes expected = container("ilst", {text("\xA9nam", tags.title),
                                              text("desc", tags.subtitle),
                                              text("\xA9"
                                                   "ART",
                                                   tags.artist),
                                              text("aART", tags.albumArtist),
                                              text("\xA9"
                                                   "alb",
                                                   tags.album),
                                              text("\xA9"
                                                   "day",
                                                   tags.year),
                                              text("\xA9gen", tags.genre),
                                              text("\xA9"
                                                   "cmt",
                                                   tags.comment),
                                              text("\xA9wrt", tags.composer),
                                              text("cprt", tags.copyright),
                                              text("egid", tags.podcastID, 0),
                                              text("purl", tags.feed, 0),
                                              text("ldes", tags.podcastDescription),
                                              text("\xA9lyr", tags.episodeDescription),
                                              text("catg", tags.category),
                                              text("keyw", tags.keywords),
                                              item("trkn", 0, {0, 0, 0, 3, 0, 12, 0, 0}),
                                              item("pcst", 21, {1}),
                                              item("covr", 14, copyOf(tags.artwork->bytes())),
                                              freeform,
                                              secondCover});

    const Bytes original = file(movie({mvhd(1000, 5000)}));
    const AtomPtr moov = movieOf(MP4::write(tagged, original));
    ASSERT_TRUE(moov);
    // The url has no item; everything else is written once, the kept items last.
    EXPECT_EQ(moov->path("udta", "meta", "ilst")->serialized(), expected);
}

TEST(MP4Write, BlankTextsTrackAndCoverRules) {
    struct Case {
        const char* name;
        Tags tags;
        Bytes items;
    };
    const auto with = [](auto change) {
        Tags tags;
        change(tags);
        return tags;
    };
    // The number fields of "trkn" are 16 bits wide, so 70000 is held at 65535 (0xFF 0xFF) instead
    // of wrapping to 4464. A missing total is written as 0.
    const Case cases[] = {
        {"blank texts are not written",
         with([](Tags& t) {
             t.title = "   ";
             t.artist = " \n\t";
             t.url = "https://example.com";
         }),
         {}},
        {"a trailing space is kept", with([](Tags& t) { t.title = "Title "; }),
         textItem("\xA9nam", "Title ")},
        {"track 0 gives no trkn", with([](Tags& t) { t.track = "0"; }), {}},
        {"track without total", with([](Tags& t) { t.track = "7"; }),
         item("trkn", 0, {0, 0, 0, 7, 0, 0, 0, 0})},
        {"track and total are limited", with([](Tags& t) { t.track = "70000/70000"; }),
         item("trkn", 0, {0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0})},
        {"other mime types are written as JPEG",
         with([](Tags& t) { t.artwork = Artwork(bytesOf("GIF89a"), "image/gif"); }),
         item("covr", 13, bytesOf("GIF89a"))},
        {"an empty cover is not written",
         with([](Tags& t) { t.artwork = Artwork(Bytes{}, "image/png"); }),
         {}},
        {"not a podcast: no pcst", with([](Tags& t) { t.isPodcast = false; }), {}},
    };
    const Bytes original = file(movie({mvhd(1000, 5000), metadata({textItem("\xA9nam", "old")})}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record, not one read from the file: the title "old" must vanish in every case,
        // because the written list comes from the record alone and is not merged with the items in
        // the file. With nothing to write, an empty "ilst" remains.
        TaggedFile tagged;
        tagged.tags = c.tags;
        const AtomPtr moov = movieOf(MP4::write(tagged, original));
        EXPECT_EQ(moov->path("udta", "meta", "ilst")->serialized(), atom("ilst", c.items));
    }
}

// A movie without "udta" gains one at its end, with a new "meta" and handler.
TEST(MP4Write, CreatesUserDataAndMetadataContainers) {
    TaggedFile tagged;
    tagged.tags.title = "Title";
    const Bytes header = mvhd(1000, 5000);
    const Bytes trak = track(1, 1000, container("stbl", {stco({})}));

    EXPECT_EQ(movieOf(MP4::write(tagged, file(movie({header, trak}))))->serialized(),
              movie({header, trak, metadata({textItem("\xA9nam", "Title")})}));

    // An existing "udta" without "meta" gets the new "meta" as its last child.
    const Bytes name = atom("name", bytesOf("movie name"));
    // The payload is version and flags, a zero field, the handler type "mdir", then "appl" and 8
    // zeros in the reserved space, and one zero byte as the empty name; the last two make the 9
    // zeros.
    const Bytes hdlr = atom("hdlr", concat({be32(0), be32(0), bytesOf("mdirappl"), Bytes(9, 0)}));
    const Bytes meta =
        atom("meta", concat({be32(0), hdlr, container("ilst", {textItem("\xA9nam", "Title")})}));
    EXPECT_EQ(
        movieOf(MP4::write(tagged, file(movie({header, container("udta", {name})}))))->serialized(),
        movie({header, container("udta", {name, meta})}));
}

TEST(MP4Write, ExistingMetaKeepsItsChildrenAroundTheNewList) {
    TaggedFile tagged;
    tagged.tags.title = "New";
    const Bytes hdlr = atom("hdlr", concat({be32(0), be32(0), bytesOf("mdirappl"), Bytes(9, 0)}));
    const Bytes padding = atom("free", Bytes(20, 0));
    // The children stand in the order handler, metadata list, padding, second list, so the test
    // shows that the new list takes the place of the old one instead of being added at the end.
    const auto build = [&](const Bytes& items, const Bytes& second) {
        return file(
            movie({mvhd(1000, 5000),
                   container("udta", {atom("meta", concat({be32(0), hdlr, atom("ilst", items),
                                                           padding, second}))})}));
    };
    // A second "ilst" is not the metadata list and stays as it was.
    const Bytes second = container("ilst", {textItem("\xA9nam", "second list")});
    const Bytes original = build(textItem("\xA9nam", "Old"), second);
    // The free atom inside "meta" is not used as spare room or dropped; like the handler and the
    // second list it must come back byte for byte.
    EXPECT_EQ(movieOf(MP4::write(tagged, original))->serialized(),
              movieOf(build(textItem("\xA9nam", "New"), second))->serialized());
}

TEST(MP4Write, ChapterListsAreReplacedByOneAtTheEnd) {
    const Bytes name = atom("name", bytesOf("movie name"));
    // Three lists in two places: the one directly in the movie is not the list being edited and
    // stays, while both in "udta" go, whatever lies between them.
    const Bytes original =
        file(movie({mvhd(1000, 5000), chpl({{0, "Old one"}}),
                    container("udta", {chpl({{0, "Old"}}), name, chpl({{0, "Older"}})})}));
    TaggedFile tagged = MP4::read(original);
    // Out of order: the list is normalised before it is written.
    tagged.tags.chapters = {ChapterMark(600, std::nullopt, "End"),
                            ChapterMark(0, std::nullopt, "Intro")};
    const Bytes hdlr = atom("hdlr", concat({be32(0), be32(0), bytesOf("mdirappl"), Bytes(9, 0)}));
    const Bytes meta = atom("meta", concat({be32(0), hdlr, atom("ilst", {})}));
    // The times in the list count units of 100 nanoseconds, the marks milliseconds: 600 ms becomes
    // 600 * 10,000 = 6,000,000. The new "meta" goes in after the remaining children, and the
    // chapter list after that.
    EXPECT_EQ(movieOf(MP4::write(tagged, original))->serialized(),
              movie({mvhd(1000, 5000), chpl({{0, "Old one"}}),
                     container("udta", {name, meta, chpl({{0, "Intro"}, {6'000'000, "End"}})})}));

    // No chapters: no list at all.
    tagged.tags.chapters.clear();
    // Looks in "udta" only, as the list directly in the movie is not touched by clearing the
    // chapters.
    EXPECT_FALSE(movieOf(MP4::write(tagged, original))->path("udta", "chpl"));
}
