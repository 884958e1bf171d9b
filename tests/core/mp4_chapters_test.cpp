/*
 * Chapters are read from and written to the two places an MP4 can hold them: the flat Nero list
 * and a text track that the sound track refers to. The Nero tests pass bare payloads to the reader
 * and writer, while the track tests build a whole file in memory, parse its movie and resolve the
 * sample tables against the same bytes. Results are reduced to start and title before they are
 * compared. Damaged or exaggerated tables must give a shorter result or none, never an endless
 * one. The last test goes through the full reader to settle which place wins and how ends are
 * filled in.
 */
#include "base/text.h"
#include "mp4/mp4.h"
#include "mp4_builder.h"

#include <gtest/gtest.h>

using namespace vellumark;
using namespace vellumark::test;
using namespace vellumark::test::mp4;

namespace {

// Version 1 has four more bytes before the count than other versions. The count is given apart
// from the entries so that a test can claim more or fewer than it supplies.
Bytes neroPayload(std::uint8_t version, std::uint8_t count, std::initializer_list<Bytes> entries) {
    Bytes header = version == 1 ? Bytes{1, 0, 0, 0, 0, 0, 0, 0} : Bytes{version, 0, 0, 0};
    header.push_back(count);
    return concat({header, concat(entries)});
}

// An entry is 8 bytes of start in units of 100 ns, one length byte and the title, so it is never
// shorter than 9 bytes. Titles passed here must stay within 255 bytes for the length to be true.
Bytes neroEntry(std::uint64_t start, std::string_view title) {
    return concat({be64(start), {static_cast<std::uint8_t>(title.size())}, bytesOf(title)});
}

// Leaves out the end of a chapter, so tests that care about ends must look at the chapters
// themselves.
struct Mark {
    std::int64_t start;
    std::string title;
    bool operator==(const Mark&) const = default;
    // GoogleTest finds this by argument-dependent lookup and uses it to print readable values when
    // a comparison fails.
    friend void PrintTo(const Mark& mark, std::ostream* out) {
        *out << "{" << mark.start << ", \"" << mark.title << "\"}";
    }
};

std::vector<Mark> marks(const Chapters& chapters) {
    std::vector<Mark> out;
    for (const ChapterMark& c : chapters) {
        // Each conversion also checks that no link turned up, so this helper suits only chapters
        // without links.
        EXPECT_FALSE(c.url);
        out.push_back({c.start, c.title});
    }
    return out;
}

std::optional<std::vector<Mark>> trackMarks(const Bytes& bytes) {
    const auto entry = MP4::firstTopLevel(bytes, "moov");
    // The content of the movie starts after its 8-byte header, while the sample offsets count from
    // the start of the file; that is why the whole of `bytes` is passed along as well.
    auto moov = MP4::parse(bytes, "moov", static_cast<std::size_t>(entry->start + 8),
                           static_cast<std::size_t>(entry->start + entry->size), false);
    auto chapters = MP4::quickTimeChapters(*moov, bytes);
    // No value means that there is no usable chapter track; an empty list means that the track is
    // usable but gave no samples. The tests below rely on the difference.
    if (!chapters) return std::nullopt;
    return marks(*chapters);
}

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

} // namespace

TEST(Nero, ReadsEntriesInFileOrder) {
    const Bytes intro = neroEntry(0, "Intro");
    // One millisecond is 10,000 units, so 6,000,000 is 600 ms; likewise 15,999 below gives 1 and
    // not 2.
    const Bytes end = neroEntry(6'000'000, "End");
    const std::vector<Mark> both = {{0, "Intro"}, {600, "End"}};
    EXPECT_EQ(marks(MP4::readNero(neroPayload(1, 2, {intro, end}))), both);
    EXPECT_EQ(marks(MP4::readNero(neroPayload(0, 2, {intro, end}))), both);
    EXPECT_EQ(marks(MP4::readNero(neroPayload(7, 2, {intro, end}))), both); // only 1 has 8 bytes
    // Not sorted here, and the remainder of the 100 ns units is dropped.
    EXPECT_EQ(marks(MP4::readNero(neroPayload(1, 2, {neroEntry(15'999, "B"), neroEntry(0, "A")}))),
              (std::vector<Mark>{{1, "B"}, {0, "A"}}));
    const Chapters read = MP4::readNero(neroPayload(1, 1, {intro}));
    // The list stores no ends, and the reader leaves them open; they are filled in later, when the
    // whole file is read.
    EXPECT_FALSE(read.at(0).end);
    // A byte that is not valid UTF-8 becomes the replacement character, and the rest of the title
    // is kept.
    EXPECT_EQ(marks(MP4::readNero(neroPayload(1, 1, {neroEntry(0, "a\xFF")}))),
              (std::vector<Mark>{{0, "a\uFFFD"}}));
}

TEST(Nero, StopsAtTheFirstEntryThatDoesNotFit) {
    const Bytes two = concat({neroEntry(0, "One"), neroEntry(10'000, "Two")});
    const Bytes whole = neroPayload(1, 3, {two, neroEntry(20'000, "Three")});
    struct Case {
        const char* name;
        Bytes payload;
        std::size_t count;
    };
    // Reading ends at whichever comes first, the count or the end of the payload, and the entries
    // before that point are kept. Eight zero bytes make a start without a length byte, so they are
    // no entry. The payloads of eight and four bytes end just before the count and give nothing.
    const Case cases[] = {
        {"three whole entries", whole, 3},
        {"third title cut", Bytes(whole.begin(), whole.end() - 1), 2},
        {"third header cut", neroPayload(1, 3, {two, Bytes(8, 0)}), 2},
        {"count below entries", neroPayload(1, 1, {two}), 1},
        {"count 0", neroPayload(1, 0, {two}), 0},
        {"header only", Bytes{1, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"four bytes", Bytes{0, 0, 0, 0}, 0},
        {"empty", Bytes{}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MP4::readNero(c.payload).size(), c.count) << c.name;
}

TEST(Nero, WritesWhatItReads) {
    // The end and the link of the first chapter have no place in the list and are lost in writing.
    // The start of the second, 1500 ms, becomes 15,000,000 units.
    const Chapters chapters = {ChapterMark(0, 1500, "Opening", "https://x"),
                               ChapterMark(1500, std::nullopt, "Z\u00FCrich \U0001F600")};
    const Bytes payload = MP4::nero(chapters);
    EXPECT_EQ(payload, neroPayload(1, 2,
                                   {neroEntry(0, "Opening"),
                                    neroEntry(15'000'000, "Z\u00FCrich \U0001F600")}));
    EXPECT_EQ(marks(MP4::readNero(payload)),
              (std::vector<Mark>{{0, "Opening"}, {1500, "Z\u00FCrich \U0001F600"}}));
}

TEST(Nero, LimitsCountStartsAndTitles) {
    Chapters many;
    for (int i = 0; i < 300; ++i) many.emplace_back(i * 1000, std::nullopt, "c");
    const Bytes payload = MP4::nero(many);
    // The count is a single byte, here at index 8, so the 45 chapters beyond 255 are left out.
    // Letting 300 wrap around would claim 44.
    EXPECT_EQ(payload[8], 255);
    // Each entry takes 8 + 1 + 1 bytes after the 9 of the header, so the entries are cut off along
    // with the count.
    EXPECT_EQ(payload.size(), 9u + 255u * 10u);

    // Starts are unsigned in the list: a negative one becomes 0, and one whose product with 10,000
    // does not fit in 64 bits becomes the largest value instead of wrapping.
    const Bytes negative = MP4::nero({ChapterMark(-5, std::nullopt, "")});
    EXPECT_EQ(negative, neroPayload(1, 1, {neroEntry(0, "")}));
    const Bytes huge = MP4::nero({ChapterMark(INT64_MAX, std::nullopt, "")});
    EXPECT_EQ(huge, neroPayload(1, 1, {neroEntry(~std::uint64_t{0}, "")}));

    const std::string family =
        "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one cluster, 18 bytes
    struct Case {
        const char* name;
        std::string title;
        std::string written;
    };
    // A title is cut to at most 255 bytes between whole visible characters. 127 two-byte letters
    // give 254 bytes, and 85 pairs of letter and accent give exactly 255. An emoji of 18 bytes
    // after 250 x's would end at 268, so it goes entirely; of 15 in a row 14 stay, at 252 bytes.
    const Case cases[] = {
        {"ascii", std::string(300, 'a'), std::string(255, 'a')},
        {"exactly 255", std::string(255, 'b'), std::string(255, 'b')},
        {"two-byte characters", repeat("\u00E9", 200), repeat("\u00E9", 127)},
        {"combining marks", repeat("e\u0301", 100), repeat("e\u0301", 85)},
        {"joined emoji", std::string(250, 'x') + family, std::string(250, 'x')},
        {"emoji run", repeat(family, 15), repeat(family, 14)},
    };
    for (const Case& c : cases) {
        const Chapters read = MP4::readNero(MP4::nero({ChapterMark(0, std::nullopt, c.title)}));
        ASSERT_EQ(read.size(), 1u) << c.name;
        EXPECT_EQ(read[0].title, c.written) << c.name;
    }
}

TEST(QuickTimeChapters, ReadsSampleTextsAtTheirTimes) {
    const Bytes bytes =
        chapterTrackFile({{0, bytesOf("Intro")}, {30000, bytesOf("Middle")}, {95000, bytesOf("")}});
    EXPECT_EQ(trackMarks(bytes), (std::vector<Mark>{{0, "Intro"}, {30000, "Middle"}, {95000, ""}}));

    // Time scale 3: one unit is 333.33 ms, rounded to the nearest millisecond.
    EXPECT_EQ(trackMarks(chapterTrackFile({{0, bytesOf("a")}, {2, bytesOf("b")}}, 3)),
              (std::vector<Mark>{{0, "a"}, {667, "b"}}));
}

TEST(QuickTimeChapters, TextEncodings) {
    // The first two bytes are a byte order mark that selects UTF-16 and its order. The last four
    // are a surrogate pair, 0xD83D and 0xDE00, which must join into one character, U+1F600.
    const Bytes little = {0xFF, 0xFE, 'H', 0, 'i', 0, 0x3D, 0xD8, 0x00, 0xDE};
    const Bytes big = {0xFE, 0xFF, 0, 'H', 0, 'i'};
    // The lone byte at the end is half a UTF-16 unit and is dropped. The next text has no mark, so
    // it is read as UTF-8, and its unfinished character is replaced.
    const Bytes odd = {0xFE, 0xFF, 0, 'H', 0};
    const Bytes broken = {'O', 0xC3};
    EXPECT_EQ(trackMarks(chapterTrackFile({{0, little}, {1, big}, {2, odd}, {3, broken}})),
              (std::vector<Mark>{{0, "Hi\U0001F600"}, {1, "Hi"}, {2, "H"}, {3, "O\uFFFD"}}));
}

TEST(QuickTimeChapters, TextStopsAtTheSampleEnd) {
    // The length field claims 200 bytes but the sample holds only 2 + 3.
    const Bytes media = concat({be16(200), bytesOf("abcdef")});
    // The size table says 5, so "def" lies in the media data but outside the sample and must not
    // be read into the title.
    const Bytes table =
        container("stbl", {stts({{1, 10}}), stsz(5, 1), stsc({{1, 1}}), stco({mediaStart()})});
    EXPECT_EQ(trackMarks(textTrackFile(media, table)), (std::vector<Mark>{{0, "abc"}}));
}

TEST(QuickTimeChapters, SkipsSamplesThatAreTooSmallOrOutsideTheFile) {
    const Bytes media = concat({sample(bytesOf("One")), Bytes{9}, sample(bytesOf("Four"))});
    const std::uint32_t m = mediaStart();
    // A skipped sample still takes its time: the second is too small for a length field and the
    // third lies outside the file, yet "Four" starts at 3000 ms. Its offset m + 6 is the 5 bytes
    // of "One" and the single byte after it.
    const Bytes table = container("stbl", {stts({{4, 1000}}), stsz(0, 4, {5, 1, 6, 6}),
                                           stsc({{1, 1}}), stco({m, m + 5, 0xFFFFFF00, m + 6})});
    EXPECT_EQ(trackMarks(textTrackFile(media, table)),
              (std::vector<Mark>{{0, "One"}, {3000, "Four"}}));

    // 64-bit offsets, one of them past anything addressable.
    const Bytes co64 =
        atom("co64", concat({be32(0), be32(2), be64(~std::uint64_t{0} - 2), be64(m)}));
    const Bytes table64 = container("stbl", {stts({{2, 500}}), stsz(5, 2), stsc({{1, 1}}), co64});
    EXPECT_EQ(trackMarks(textTrackFile(sample(bytesOf("abc")), table64)),
              (std::vector<Mark>{{500, "abc"}}));
}

TEST(QuickTimeChapters, ChunksHoldSamplesByTheSampleToChunkTable) {
    const std::uint32_t m = mediaStart();
    const Bytes media = concat(
        {sample(bytesOf("A")), sample(bytesOf("B")), sample(bytesOf("C")), sample(bytesOf("D"))});
    struct Case {
        const char* name;
        Bytes stsc;
        std::vector<std::uint32_t> chunks;
        std::vector<Mark> expected;
    };
    const std::vector<Mark> all = {{0, "A"}, {1000, "B"}, {2000, "C"}, {3000, "D"}};
    // Each sample is 3 bytes long. A chunk before the first entry's chunk holds one sample, so
    // with {2, 3} "A" is alone in chunk 1. In the unsorted table the entry {1, 2} comes last and
    // applies to chunk 2 as well, which gives two samples in each chunk and puts the second at m +
    // 6.
    const Case cases[] = {
        {"all in one chunk", stsc({{1, 4}}), {m}, all},
        {"first entry at chunk 2: chunk 1 holds one", stsc({{2, 3}}), {m, m + 3}, all},
        {"last matching entry wins, unsorted", stsc({{1, 1}, {2, 3}, {1, 2}}), {m, m + 6}, all},
        {"a chunk of 0 holds nothing", stsc({{1, 0}, {2, 4}}), {m + 100, m}, all},
        {"more room than samples", stsc({{1, 9}}), {m}, all},
        {"fewer samples placed than sizes", stsc({{1, 2}}), {m}, {{0, "A"}, {1000, "B"}}},
    };
    for (const Case& c : cases) {
        const Bytes table =
            container("stbl", {stts({{4, 1000}}), stsz(3, 4), c.stsc, stco(c.chunks)});
        EXPECT_EQ(trackMarks(textTrackFile(media, table)), c.expected) << c.name;
    }
    // An empty "stco" is used as it is, even when "co64" has entries.
    const Bytes both = container("stbl", {stts({{4, 1}}), stsz(3, 4), stsc({{1, 4}}), stco({}),
                                          atom("co64", concat({be32(0), be32(1), be64(m)}))});
    EXPECT_EQ(trackMarks(textTrackFile(media, both)), std::vector<Mark>{});
    // Zero-count time entries are passed over.
    const Bytes gaps = container("stbl", {stts({{0, 7}, {2, 1000}, {0, 9}, {2, 500}}), stsz(3, 4),
                                          stsc({{1, 4}}), stco({m})});
    EXPECT_EQ(trackMarks(textTrackFile(media, gaps)),
              (std::vector<Mark>{{0, "A"}, {1000, "B"}, {2000, "C"}, {2500, "D"}}));
}

TEST(QuickTimeChapters, AbsentWithoutAUsableTrack) {
    const Bytes media = sample(bytesOf("x"));
    const Bytes good =
        container("stbl", {stts({{1, 1}}), stsz(3, 1), stsc({{1, 1}}), stco({mediaStart()})});
    // Shows first that the complete table works, so that a missing result below comes from the
    // part a case leaves out or spoils.
    ASSERT_TRUE(trackMarks(textTrackFile(media, good)));

    // Keeps the media data right behind the file type box, where the offset in `good` expects it,
    // whatever tracks are given.
    const auto fileWithTracks = [&](std::initializer_list<Bytes> tracks) {
        return concat({ftyp(), atom("mdat", media), movie({mvhd(1000, 1), concat(tracks)})});
    };
    const Bytes ref = container("tref", {atom("chap", concat({be32(9), Bytes{0, 0}}))});
    const Bytes minf = container("minf", {good});
    struct Case {
        const char* name;
        Bytes bytes;
    };
    // All of these must give no value, not an empty list. A time scale of 0 has to be caught
    // before the times are divided by it.
    const Case cases[] = {
        {"no chap reference", fileWithTracks({track(2, 1000, good)})},
        {"reference to a missing track",
         fileWithTracks({track(1, 1000, good, ref), track(2, 1000, good)})},
        {"short tkhd",
         fileWithTracks({track(1, 1000, good, ref),
                         container("trak", {atom("tkhd", Bytes(23, 0)),
                                            container("mdia", {mdhd(1000), minf})})})},
        {"time scale 0", textTrackFile(media, good, 0)},
        {"no media header",
         fileWithTracks({track(1, 1000, good, container("tref", {atom("chap", be32(2))})),
                         container("trak", {tkhd(2), container("mdia", {minf})})})},
        {"no stts", textTrackFile(media, container("stbl", {stsz(3, 1), stsc({{1, 1}}),
                                                            stco({mediaStart()})}))},
        {"no stsz", textTrackFile(media, container("stbl", {stts({{1, 1}}), stsc({{1, 1}}),
                                                            stco({mediaStart()})}))},
        {"no stsc", textTrackFile(media, container("stbl", {stts({{1, 1}}), stsz(3, 1),
                                                            stco({mediaStart()})}))},
    };
    for (const Case& c : cases) EXPECT_EQ(trackMarks(c.bytes), std::nullopt) << c.name;
}

TEST(QuickTimeChapters, TablesYieldNoMoreThanTheirPayloadHolds) {
    // Each table claims a third entry it does not hold. Read literally, the missing chunk offset
    // would be 0 and the file's first bytes would become a chapter.
    const std::uint32_t m = mediaStart();
    const Bytes media = concat({sample(bytesOf("A")), sample(bytesOf("B"))});
    // The size and offset tables are built by hand because their counts must differ from what they
    // hold. Both claim 3 and contain two values, so two chapters are the most that can come out.
    const Bytes table = container(
        "stbl", {stts({{1, 10}, {1, 10}}),
                 atom("stsz", concat({be32(0), be32(0), be32(3), be32(3), be32(3)})),
                 stsc({{1, 1}}), atom("stco", concat({be32(0), be32(3), be32(m), be32(m + 3)}))});
    EXPECT_EQ(trackMarks(textTrackFile(media, table)), (std::vector<Mark>{{0, "A"}, {10, "B"}}));
}

TEST(QuickTimeChapters, AbsurdCountsStayBounded) {
    // Every count is near 2^32 while the tables hold one entry each: a literal expansion would
    // build billions of samples. The read must finish at once with a bounded result.
    const std::uint32_t huge = 0xFFFFFFF0;
    // Zero bytes make each two-byte sample a length of 0, so it counts as a chapter with an empty
    // title and is not skipped as too small.
    const Bytes media(4000, 0);
    // The common size of 2 leaves no size table whose length could limit the count, so the limit
    // has to come from the bytes of the file.
    const Bytes table = container(
        "stbl", {atom("stts", concat({be32(0), be32(huge), be32(huge), be32(1)})), stsz(2, huge),
                 atom("stsc", concat({be32(0), be32(huge), be32(1), be32(huge), be32(1)})),
                 atom("stco", concat({be32(0), be32(huge), be32(mediaStart())}))});
    const Bytes bytes = textTrackFile(media, table);
    const auto found = trackMarks(bytes);
    ASSERT_TRUE(found);
    // One chapter per two-byte sample from the chunk to the end of the file.
    EXPECT_EQ(found->size(), (bytes.size() - mediaStart()) / 2);

    // In a larger file the number of samples looked at is capped as well.
    const auto many = trackMarks(textTrackFile(Bytes(400'000, 0), table));
    ASSERT_TRUE(many);
    EXPECT_GT(many->size(), 1000u);
    EXPECT_LE(many->size(), 1u << 16);

    // Now the sizes come from a table that claims a huge count but holds a single 3. One size
    // means one sample, so "A" is the only chapter, and the full reader must come to the same
    // bounded result.
    const Bytes sizesInTable = container(
        "stbl", {stts({{huge, 1}}), atom("stsz", concat({be32(0), be32(0), be32(huge), be32(3)})),
                 stsc({{1, huge}}), stco({mediaStart()})});
    const TaggedFile read =
        MP4::read(textTrackFile(concat({sample(bytesOf("A")), media}), sizesInTable));
    EXPECT_EQ(marks(read.tags.chapters), (std::vector<Mark>{{0, "A"}}));
}

TEST(ChapterPrecedence, NeroListShadowsTheChapterTrack) {
    const Bytes track = concat({sample(bytesOf("Track"))});
    // The track is the same in each case and just the user data differs, so any change in the
    // result is due to the list.
    const auto withUdta = [](std::initializer_list<Bytes> children) {
        return chapterTrackFile({{0, bytesOf("Track A")}, {20000, bytesOf("Track B")}}, 1000,
                                {container("udta", children)});
    };
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<Mark> chapters;
        bool quickTime;
    };
    // The list wins by being there, even if it is empty or too short to read; the track is not
    // used as a fallback. The Nero entry is stored at 5000 ms but expected at 0, because the full
    // reader normalises chapters and moves the first one to the start.
    const Case cases[] = {
        {"track only", withUdta({}), {{0, "Track A"}, {20000, "Track B"}}, true},
        {"both", withUdta({chpl({{50'000'000, "Nero"}})}), {{0, "Nero"}}, false},
        {"empty list still wins", withUdta({chpl({})}), {}, false},
        {"broken list still wins", withUdta({atom("chpl", Bytes{1, 0})}), {}, false},
    };
    for (const Case& c : cases) {
        const TaggedFile read = MP4::read(c.bytes);
        EXPECT_EQ(marks(read.tags.chapters), c.chapters) << c.name;
        EXPECT_EQ(read.mp4->hasQuickTimeChapters, c.quickTime) << c.name;
    }
    // Chapters are normalised with the movie duration (100000 ms in these files).
    const TaggedFile read = MP4::read(withUdta({}));
    // The first chapter ends where the next begins, and the last one ends with the movie.
    EXPECT_EQ(read.tags.chapters.at(0).end, 20000);
    EXPECT_EQ(read.tags.chapters.at(1).end, 100000);

    // A track without any text samples gives no chapters and no flag.
    const Bytes emptyTrack =
        textTrackFile({}, container("stbl", {stts({}), stsz(0, 0), stsc({}), stco({})}));
    EXPECT_TRUE(MP4::read(emptyTrack).tags.chapters.empty());
    EXPECT_FALSE(MP4::read(emptyTrack).mp4->hasQuickTimeChapters);
}
