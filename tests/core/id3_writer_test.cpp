/*
 * Checks the bytes written for ID3 tags, from single text encodings and frames up to complete
 * files, and then reads written files back. Most tests fill a TaggedFile's tags, encode it and
 * split the result with framesOf to compare ids and payloads. The save tests cover two routes:
 * patching the old tag region in place, and rewriting the file with a new padded tag in front of
 * the old audio. Both rely on the ID3 state describing the same original bytes that are passed in.
 * The round trips compare against normalized chapters, since writing sorts them and fills in their
 * ends.
 */
#include "id3/id3.h"
#include "id3_builder.h"
#include "records/vellumark_error.h"
#include "test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vellumark;
using vellumark::test::bytesOf;
using vellumark::test::concat;
using namespace std::string_literals;

namespace {

// Builds the state that a reader would otherwise supply. The region counts from the start of the
// file and includes the 10-byte tag header. With the defaults there is no old region to replace
// and no trailer.
TaggedFile mp3File(int major, std::int64_t tagRegion = 0, bool hasV1 = false) {
    TaggedFile file;
    file.id3 = ID3State{major, tagRegion, hasV1, {}, {}};
    return file;
}

// Holds copies of the bytes, so a frame stays valid after the buffer it was split from is gone.
struct WrittenFrame {
    std::string id;
    Bytes flags;
    Bytes payload;
};

// Splits written frames (never unsynchronised) back into id, flags and payload.
std::vector<WrittenFrame> framesOf(ByteView bytes, int major) {
    std::vector<WrittenFrame> frames;
    std::size_t at = 0;
    // Stops when fewer than 10 bytes are left for a frame header, or at a zero byte, which is
    // where padding begins because a frame id cannot start with zero.
    while (at + 10 <= bytes.size() && bytes[at] != 0) {
        // The version must be the one actually written, not the one stored in the state. Version
        // 2.4 sizes use seven bits per byte, so 00 00 01 49 is 128 + 73 = 201, while version 2.3
        // writes the same size as 00 00 00 C9.
        const std::size_t size = major == 4 ? syncsafe32(bytes, at + 4) : be32(bytes, at + 4);
        EXPECT_LE(at + 10 + size, bytes.size());
        // The expectation above only records a failure and carries on, so this break is what keeps
        // the copies below inside the buffer.
        if (at + 10 + size > bytes.size()) break;
        frames.push_back({std::string(bytes.begin() + at, bytes.begin() + at + 4),
                          Bytes(bytes.begin() + at + 8, bytes.begin() + at + 10),
                          Bytes(bytes.begin() + at + 10, bytes.begin() + at + 10 + size)});
        at += 10 + size;
    }
    return frames;
}

std::vector<std::string> idsOf(const std::vector<WrittenFrame>& frames) {
    std::vector<std::string> ids;
    for (const auto& frame : frames) ids.push_back(frame.id);
    return ids;
}

// Gives the first match as a pointer into the caller's vector, so the vector must outlive it. An
// id that is not there gives null.
const WrittenFrame* findFrame(const std::vector<WrittenFrame>& frames, std::string_view id) {
    for (const auto& frame : frames)
        if (frame.id == id) return &frame;
    return nullptr;
}

Tags everyField() {
    Tags tags;
    // Fills the text fields through member pointers, paired by index with their names, so each
    // value shows which field it came from. The assignments after the loop replace the generic
    // text where a field needs a realistic value.
    for (std::size_t i = 0; i < Tags::textFieldCount; ++i)
        tags.*Tags::textKeys[i] = std::string(Tags::textNames[i]) + " value";
    tags.year = "2021-03-04";
    tags.url = "https://example.com/ep";
    tags.isPodcast = true;
    tags.artwork = Artwork(Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
    tags.chapters = {ChapterMark(0, std::nullopt, "One"), ChapterMark(5000, std::nullopt, "Two")};
    return tags;
}

} // namespace

TEST(ID3Writer, EncodesTextByVersionAndForcedEncoding) {
    struct Case {
        std::string text;
        int major;
        std::optional<std::uint8_t> force;
        std::uint8_t encoding;
        Bytes bytes;
    };
    // Without a forced encoding, version 2.3 uses Latin-1 when the text fits and UTF-16 with a
    // mark otherwise, and version 2.4 uses UTF-8. U+1F600 becomes the pair D83D DE00, stored low
    // byte first. A forced encoding wins even if characters are lost to question marks, and the
    // unknown value 7 falls back to Latin-1. Empty UTF-16 text still has its mark.
    const std::vector<Case> cases = {
        {"Café", 3, std::nullopt, 0, {'C', 'a', 'f', 0xE9}},
        {"aΩ", 3, std::nullopt, 1, {0xFF, 0xFE, 'a', 0, 0xA9, 0x03}},
        {"\U0001F600", 3, std::nullopt, 1, {0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}},
        {"Café", 4, std::nullopt, 3, {'C', 'a', 'f', 0xC3, 0xA9}},
        {"", 3, 1, 1, {0xFF, 0xFE}},
        {"é", 4, 3, 3, {0xC3, 0xA9}},
        {"aΩ", 4, 0, 0, {'a', '?'}},
        {"aΩ", 3, 7, 0, {'a', '?'}},
    };
    for (const Case& c : cases) {
        auto [encoding, bytes] = ID3::encode(c.text, c.major, c.force);
        EXPECT_EQ(encoding, c.encoding) << c.text << " v" << c.major;
        EXPECT_EQ(bytes, c.bytes) << c.text << " v" << c.major;
    }
}

TEST(ID3Writer, LanguagePayloadCarriesAnEmptyDescriptionInTheTextsEncoding) {
    EXPECT_EQ(ID3::langPayload("hi", 3), concat({{0x00}, bytesOf("eng"), {0x00}, bytesOf("hi")}));
    // The empty description has its own mark before the two-byte terminator, and the text then
    // starts with a second mark. One encoding byte covers both strings.
    EXPECT_EQ(ID3::langPayload("Ω", 3),
              concat({{0x01}, bytesOf("eng"), {0xFF, 0xFE, 0x00, 0x00}, {0xFF, 0xFE, 0xA9, 0x03}}));
    EXPECT_EQ(ID3::langPayload("é", 4), concat({{0x03}, bytesOf("eng"), {0x00}, {0xC3, 0xA9}}));
}

TEST(ID3Writer, FramesFollowTheCatalogueThenChaptersThenKeptFrames) {
    for (int major : {3, 4}) {
        TaggedFile file = mp3File(major);
        file.tags = everyField();
        // The second kept frame has nonzero flags and sits last, so the checks below can tell
        // preserved flags from the zero flags given to new frames.
        file.id3->rawFrames = {{"TXXX", {0x00, 0x00}, bytesOf("\0k\0v")},
                               {"GEOB", {0x20, 0x40}, Bytes{1, 2, 3}}};
        const auto frames = framesOf(ID3::encodeFrames(file), major);
        const std::string year = major == 4 ? "TDRC" : "TYER";
        const std::vector<std::string> expected = {
            "TIT2", "TIT3", "TPE1", "TPE2", "TALB", "TRCK", year,   "TCON", "TCOM",
            "TCOP", "COMM", "WXXX", "TGID", "WFED", "TDES", "TCAT", "TKWD", "USLT",
            "APIC", "PCST", "CTOC", "CHAP", "CHAP", "TXXX", "GEOB"};
        EXPECT_EQ(idsOf(frames), expected) << "v" << major;

        // Kept frames come back with their flags and payload as they were.
        EXPECT_EQ(frames.back().flags, (Bytes{0x20, 0x40}));
        EXPECT_EQ(frames.back().payload, (Bytes{1, 2, 3}));
        // The payload is the encoding, the zero-terminated MIME type, picture type 3, an empty
        // description and then the image bytes. The artwork was built from bytes alone, so the PNG
        // type has to come from their signature.
        EXPECT_EQ(findFrame(frames, "APIC")->payload, concat({{0x00},
                                                              bytesOf("image/png"),
                                                              {0x00, 0x03, 0x00},
                                                              {0x89, 'P', 'N', 'G', 1, 2, 3}}));
        EXPECT_EQ(findFrame(frames, "PCST")->payload, (Bytes{0, 0, 0, 0}));
        EXPECT_EQ(findFrame(frames, "WXXX")->payload,
                  concat({{0x00, 0x00}, bytesOf("https://example.com/ep")}));
        // Leaves out the last frame, whose flags were checked above.
        for (std::size_t i = 0; i + 1 < frames.size(); ++i)
            EXPECT_EQ(frames[i].flags, (Bytes{0, 0})) << frames[i].id;
    }
}

TEST(ID3Writer, YearIsCutForVersion3AndWholeForVersion4) {
    TaggedFile file = mp3File(3);
    file.tags.year = "2021-03-04";
    // The year is the only field set, so its frame is at index 0. Version 2.3 keeps the first four
    // characters, which turns 2021-03-04 into 2021.
    EXPECT_EQ(framesOf(ID3::encodeFrames(file), 3).at(0).payload, concat({{0}, bytesOf("2021")}));
    file.id3->major = 4;
    const auto v4 = framesOf(ID3::encodeFrames(file), 4);
    EXPECT_EQ(v4.at(0).id, "TDRC");
    EXPECT_EQ(v4.at(0).payload, concat({{3}, bytesOf("2021-03-04")}));
    // A version 2.2 tag and a file without a tag are both written as version 2.3.
    for (int major : {0, 2}) {
        file.id3->major = major;
        // The frames are split as version 3 although the state says 0 or 2, because the size
        // fields follow the written version.
        EXPECT_EQ(framesOf(ID3::encodeFrames(file), 3).at(0).id, "TYER");
    }
}

TEST(ID3Writer, WhichFieldsProduceAFrame) {
    struct Case {
        const char* name;
        void (*edit)(Tags&);
        std::vector<std::string> ids;
    };
    // Each case sets one field on an otherwise empty record, so the listed ids are all that the
    // edit produces. Blank text drops a title or feed but not a comment, description or url. The
    // year is cut before the blank test: its first four characters are spaces, so the 2021 behind
    // them does not save it.
    const std::vector<Case> cases = {
        {"blank title", [](Tags& t) { t.title = " \t\n"; }, {}},
        {"title kept untrimmed", [](Tags& t) { t.title = " x "; }, {"TIT2"}},
        {"blank comment still written", [](Tags& t) { t.comment = "  "; }, {"COMM"}},
        {"blank description still written", [](Tags& t) { t.episodeDescription = " "; }, {"USLT"}},
        {"blank url still written", [](Tags& t) { t.url = " "; }, {"WXXX"}},
        {"year whose first four characters are blank", [](Tags& t) { t.year = "    2021"; }, {}},
        {"artwork without data", [](Tags& t) { t.artwork = Artwork(); }, {}},
        {"not a podcast", [](Tags& t) { t.isPodcast = false; }, {}},
        {"blank feed", [](Tags& t) { t.feed = "\n"; }, {}},
    };
    for (const Case& c : cases) {
        TaggedFile file = mp3File(3);
        c.edit(file.tags);
        EXPECT_EQ(idsOf(framesOf(ID3::encodeFrames(file), 3)), c.ids) << c.name;
    }
}

TEST(ID3Writer, TextFramePayloadsAndSizeFieldsByVersion) {
    TaggedFile file = mp3File(3);
    file.tags.title = std::string(200, 'a');
    file.tags.artist = "Zoë";
    file.tags.album = "東京";
    file.tags.url = "http://Ω.example";
    Bytes v3 = ID3::encodeFrames(file);
    // The title takes 200 bytes plus one for the encoding, 201 or C9 in hex. A size above 127 is
    // needed here, since smaller ones look the same in both versions.
    EXPECT_EQ(Bytes(v3.begin() + 4, v3.begin() + 8), (Bytes{0x00, 0x00, 0x00, 0xC9}));
    auto frames = framesOf(v3, 3);
    EXPECT_EQ(frames.at(1).payload, concat({{0x00}, {'Z', 'o', 0xEB}}));
    EXPECT_EQ(frames.at(2).payload, concat({{0x01}, {0xFF, 0xFE, 0x71, 0x67, 0xAC, 0x4E}}));
    // The url is written as Latin-1 even though it holds a character outside that set, which
    // becomes a question mark. The two zeros are the encoding byte and the end of an empty
    // description.
    EXPECT_EQ(frames.at(3).payload, concat({{0x00, 0x00}, bytesOf("http://?.example")}));

    file.id3->major = 4;
    Bytes v4 = ID3::encodeFrames(file);
    EXPECT_EQ(Bytes(v4.begin() + 4, v4.begin() + 8), (Bytes{0x00, 0x00, 0x01, 0x49}));
    frames = framesOf(v4, 4);
    EXPECT_EQ(frames.at(2).payload, concat({{0x03}, bytesOf("東京")}));
}

TEST(ID3Writer, ChapterFramesExactBytes) {
    const Chapters chapters = {ChapterMark(0, 1500, "Intro", "http://e.com/a"),
                               ChapterMark(1500, std::nullopt, "")};
    // Frame sizes leave out the frame's own 10-byte header but include the headers of frames
    // nested inside. CTOC has 4 + 2 + 5 + 5 = 16 bytes. The first CHAP has 5 for its id, 16 for
    // times and offsets, 16 for TIT2 and 26 for WXXX, 63 in total. The second has 5 + 16 + 11 =
    // 32.
    const Bytes expected = concat({
        bytesOf("CTOC"),
        {0, 0, 0, 16, 0, 0},
        bytesOf("toc"),
        {0x00, 0x03, 0x02},
        bytesOf("chp0"),
        {0x00},
        bytesOf("chp1"),
        {0x00},
        // chp0: element id, start, end, unused offsets, TIT2, WXXX
        bytesOf("CHAP"),
        {0, 0, 0, 63, 0, 0},
        bytesOf("chp0"),
        {0x00},
        {0, 0, 0, 0},
        {0, 0, 0x05, 0xDC},
        Bytes(8, 0xFF),
        bytesOf("TIT2"),
        {0, 0, 0, 6, 0, 0, 0x00},
        bytesOf("Intro"),
        bytesOf("WXXX"),
        {0, 0, 0, 16, 0, 0, 0x00, 0x00},
        bytesOf("http://e.com/a"),
        // chp1 has no end: its start is written twice; its empty title still has a TIT2
        bytesOf("CHAP"),
        {0, 0, 0, 32, 0, 0},
        bytesOf("chp1"),
        {0x00},
        {0, 0, 0x05, 0xDC},
        {0, 0, 0x05, 0xDC},
        Bytes(8, 0xFF),
        bytesOf("TIT2"),
        {0, 0, 0, 1, 0, 0, 0x00},
    });
    EXPECT_EQ(ID3::chapterFrames(chapters, 3), expected);
    EXPECT_TRUE(ID3::chapterFrames({}, 3).empty());
}

TEST(ID3Writer, ChapterTimesAreClampedTo32Bits) {
    const auto frames =
        framesOf(ID3::chapterFrames({ChapterMark(-5, std::int64_t{1} << 40, "x")}, 4), 4);
    ASSERT_EQ(frames.size(), 2u);
    // The times start at offset 5, after the four characters of chp0 and their zero. A start of -5
    // becomes 0, and an end of 2 to the power of 40 becomes the largest 32-bit value.
    EXPECT_EQ(Bytes(frames[1].payload.begin() + 5, frames[1].payload.begin() + 13),
              (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(ID3Writer, TableOfContentsNamesAtMost255Chapters) {
    Chapters chapters;
    for (int i = 0; i < 255; ++i) chapters.emplace_back(i * 1000, std::nullopt, "c");
    auto frames = framesOf(ID3::chapterFrames(chapters, 3), 3);
    // One table of contents plus 255 chapter frames.
    ASSERT_EQ(frames.size(), 256u);
    EXPECT_EQ(frames[0].id, "CTOC");
    // The entry count follows the four bytes of the zero-terminated toc id and one flags byte. It
    // is a single byte, so 255 is the most it can hold.
    EXPECT_EQ(frames[0].payload[5], 255);

    // More chapters than a table can name: readers would drop the unnamed ones, so every
    // chapter is written and ordered by its start time instead.
    for (int i = 255; i < 300; ++i) chapters.emplace_back(i * 1000, std::nullopt, "c");
    frames = framesOf(ID3::chapterFrames(chapters, 3), 3);
    ASSERT_EQ(frames.size(), 300u);
    EXPECT_EQ(frames[0].id, "CHAP");
    // The suffix on the literal makes it a std::string that keeps the final zero. A plain literal
    // would stop at that zero and compare six characters against seven.
    EXPECT_EQ(std::string(frames[299].payload.begin(), frames[299].payload.begin() + 7),
              "chp299\0"s);
}

TEST(ID3Writer, WrittenChaptersAreNormalized) {
    TaggedFile file = mp3File(3);
    file.duration = 9000;
    file.tags.chapters = {ChapterMark(4000, std::nullopt, "B"),
                          ChapterMark(100, std::nullopt, "A")};
    const auto frames = framesOf(ID3::encodeFrames(file), 3);
    ASSERT_EQ(idsOf(frames), (std::vector<std::string>{"CTOC", "CHAP", "CHAP"}));
    // Sorted, first start 0, ends filled from the next start and the duration.
    EXPECT_EQ(Bytes(frames[1].payload.begin() + 5, frames[1].payload.begin() + 13),
              (Bytes{0, 0, 0, 0, 0, 0, 0x0F, 0xA0}));
    EXPECT_EQ(Bytes(frames[2].payload.begin() + 5, frames[2].payload.begin() + 13),
              (Bytes{0, 0, 0x0F, 0xA0, 0, 0, 0x23, 0x28}));
}

TEST(ID3Writer, TagHeaderAndPadding) {
    TaggedFile file = mp3File(4);
    file.tags.title = "T";
    const Bytes frames = ID3::encodeFrames(file);
    const Bytes tag = ID3::tag(file);
    ASSERT_EQ(tag.size(), 10 + frames.size() + 2048);
    // The size field leaves out the 10-byte header but counts the padding, so it is the frame
    // bytes plus 2048.
    EXPECT_EQ(Bytes(tag.begin(), tag.begin() + 10),
              concat({bytesOf("ID3"), {4, 0, 0}, test::id3::syncsafe(frames.size() + 2048)}));
    EXPECT_EQ(Bytes(tag.begin() + 10, tag.begin() + 10 + frames.size()), frames);
    EXPECT_TRUE(
        std::all_of(tag.begin() + 10 + frames.size(), tag.end(), [](auto b) { return b == 0; }));

    // The second argument is the total tag size including the header. Exactly enough room gives a
    // tag with no padding, and one byte less is refused.
    const Bytes exact = ID3::tag(file, 10 + frames.size());
    EXPECT_EQ(exact.size(), 10 + frames.size());
    EXPECT_THROW(ID3::tag(file, 9 + frames.size()), std::invalid_argument);
    // The size field has 28 bits: a bigger tag is refused rather than written corrupt.
    EXPECT_THROW(ID3::tag(file, 0x0FFFFFFF + 11), VellumarkError);
}

TEST(ID3Writer, InPlacePatchWhenTheFramesFitTheOldRegion) {
    struct Case {
        const char* name;
        int major;
        std::int64_t region;
        std::size_t titleLength; // the frames take titleLength + 11 bytes in version 2.3
        bool patched;
    };
    // A 4096-byte region leaves 4086 bytes after the tag header. A title of 4075 characters makes
    // 4086 bytes of frames and just fits, and 4076 makes one too many. The 9-byte region cannot
    // even hold the header, so the room must not be worked out as a negative number.
    const std::vector<Case> cases = {
        {"fits with room", 3, 4096, 2989, true},
        {"fills the region exactly", 3, 4096, 4075, true},
        {"one byte too many", 3, 4096, 4076, false},
        {"version 2.4 fits", 4, 4096, 100, true},
        {"version 2.2 is always rewritten", 2, 4096, 10, false},
        {"no tag", 0, 0, 10, false},
        {"region shorter than a header", 3, 9, 0, false},
    };
    for (const Case& c : cases) {
        TaggedFile file = mp3File(c.major, c.region);
        file.tags.title = std::string(c.titleLength, 'x');
        const Bytes original(8192, 0xAA);
        const auto patch = ID3::inPlacePatch(file, original);
        ASSERT_EQ(patch.has_value(), c.patched) << c.name;
        if (!patch) continue;
        // The patch covers the whole old region, padding included, so the audio behind it stays
        // where it is.
        EXPECT_EQ(patch->head.size(), static_cast<std::size_t>(c.region)) << c.name;
        EXPECT_EQ(syncsafe32(patch->head, 6), c.region - 10) << c.name;
        EXPECT_EQ(patch->head[3], c.major);
        EXPECT_FALSE(patch->v1) << c.name;
    }
    EXPECT_FALSE(ID3::inPlacePatch(TaggedFile(), Bytes(100)));
}

TEST(ID3Writer, InPlacePatchTrailerCases) {
    const Bytes original(5000, 0x11);
    struct Case {
        bool hasV1, writeV1;
        std::optional<std::int64_t> offset;
        std::size_t bytes;
    };
    // The original has 5000 bytes and a trailer takes 128, so an existing one starts at 4872.
    // Writing replaces it there, or appends at 5000 when there was none. Removing one is shown by
    // offset 4872 with no bytes, meaning the file ends there. With nothing to write or remove
    // there is no trailer entry.
    for (const Case& c : {Case{true, true, 4872, 128}, Case{false, true, 5000, 128},
                          Case{true, false, 4872, 0}, Case{false, false, std::nullopt, 0}}) {
        TaggedFile file = mp3File(3, 1024, c.hasV1);
        file.tags.title = "Trailer";
        const auto patch = ID3::inPlacePatch(file, original, {.writeV1 = c.writeV1});
        ASSERT_TRUE(patch);
        ASSERT_EQ(patch->v1.has_value(), c.offset.has_value()) << c.hasV1 << c.writeV1;
        if (!c.offset) continue;
        EXPECT_EQ(patch->v1->first, *c.offset);
        EXPECT_EQ(patch->v1->second.size(), c.bytes);
        if (c.bytes) {
            EXPECT_EQ(patch->v1->second, ID3::v1Tag(file.tags));
        }
    }
}

TEST(ID3Writer, FullRewriteReplacesTheRegionAndHandlesTheTrailer) {
    // The header declares 10 bytes of content, so the region is 20 bytes long. The new title needs
    // 14 bytes of frames, which do not fit in those 10.
    const Bytes oldTags = concat({bytesOf("ID3"), {3, 0, 0, 0, 0, 0, 10}, Bytes(10, 0)});
    const Bytes audio = {0xFF, 0xFB, 1, 2, 3, 4, 5};
    const Bytes oldTrailer = concat({bytesOf("TAG"), Bytes(125, 'o')});
    struct Case {
        bool hasV1, writeV1;
    };
    for (const Case& c :
         {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}}) {
        TaggedFile file = mp3File(3, 20, c.hasV1);
        file.tags.title = "New";
        const Bytes original =
            c.hasV1 ? concat({oldTags, audio, oldTrailer}) : concat({oldTags, audio});
        Bytes expected = concat({ID3::tag(file), audio});
        if (c.writeV1) expected = concat({expected, ID3::v1Tag(file.tags)});
        const SaveOptions options{.writeV1 = c.writeV1};
        EXPECT_EQ(ID3::write(file, original, options), expected) << c.hasV1 << c.writeV1;
        // Without the option, the trailer stays when there was one.
        if (c.writeV1 == c.hasV1) {
            EXPECT_EQ(ID3::write(file, original), expected) << c.hasV1;
        }
        // The pieces refer to the audio instead of copying it.
        const FilePieces pieces = ID3::writePieces(file, original, options);
        // Piece 1 is the audio, given as an offset into the original and a length, here 20 and 7.
        // The original must therefore stay available until the pieces have been written out.
        EXPECT_EQ(std::get<FilePieces::Range>(pieces.pieces.at(1)),
                  (FilePieces::Range{20, audio.size()}));
    }
}

TEST(ID3Writer, FullRewriteOfAFileWithoutATagKeepsAllOfIt) {
    TaggedFile file = mp3File(0);
    file.tags.title = "Fresh";
    const Bytes original = {0xFF, 0xFB, 0x90, 0x00, 9, 9, 9};
    const Bytes written = ID3::write(file, original);
    // Byte 3 of the tag is its major version, which is 3 here although the state holds 0.
    EXPECT_EQ(written[3], 3);
    EXPECT_EQ(written, concat({ID3::tag(file), original}));
}

TEST(ID3Writer, FramesTooBigForThePatchGetAFreshlyPaddedTag) {
    TaggedFile file = mp3File(3, 4096);
    file.tags.title = std::string(4076, 'x'); // 4087 bytes of frames
    const Bytes original(6000, 0x22);
    EXPECT_FALSE(ID3::inPlacePatch(file, original));
    const Bytes written = ID3::write(file, original);
    EXPECT_EQ(syncsafe32(written, 6), 4087u + 2048u);
    // The new tag takes 6145 bytes with its header, and the 1904 bytes after the old region follow
    // it, 8049 in all.
    EXPECT_EQ(written.size(), 4087u + 2048u + 10u + (6000u - 4096u));
}

TEST(ID3Writer, WriteNeedsTheID3State) {
    TaggedFile file;
    // Catches the error by hand so that its message can be compared as well as its type.
    try {
        ID3::write(file, Bytes(10));
        FAIL() << "no error";
    } catch (const VellumarkError& error) {
        EXPECT_EQ(error.message(), "Missing ID3 state.");
    }
}

// --- Round trips through the reader ---

namespace {

// What reading a written tag gives back: the same record with its chapters in written form.
Tags normalizedTags(const TaggedFile& file) {
    Tags tags = file.tags;
    // Uses the file's duration just as writing does, because the last chapter has no next start
    // from which to take its end.
    tags.chapters = normalized(tags.chapters, file.duration);
    return tags;
}

const char* const mp3Fixtures[] = {
    "mp3-eyed3-v24.mp3",        "mp3-ffmpeg-chapters.mp3", "mp3-ffmpeg-cover.mp3",
    "mp3-ffmpeg-v23-basic.mp3", "mp3-ffmpeg-v24-utf8.mp3", "mp3-kid3.mp3",
    "mp3-lame-cbr-noxing.mp3",
};

} // namespace

TEST(ID3WriterRoundTrip, EveryFieldReadsBackInBothVersions) {
    for (int major : {0, 3, 4}) {
        TaggedFile file = mp3File(major);
        file.tags = everyField();
        file.tags.title = "Épisode 7 — 東京の夜 \U0001F600";
        file.tags.comment = "Ω comment";
        // Outside version 2.4 only four characters of the year survive, so a full date would not
        // read back equal.
        file.tags.year = major == 4 ? "2021-03-04" : "2021";
        file.tags.genre = "Podcast";
        file.tags.chapters.back().url = "http://example.com/two";
        file.duration = 60000;
        // The kept COMM frame has the description d, while the writer's own comment has an empty
        // one. Reading back must keep them apart: the first stays a raw frame and the second fills
        // the comment field.
        file.id3->rawFrames = {
            {"TXXX", {0x00, 0x00}, concat({{0}, bytesOf("key"), {0}, bytesOf("v")})},
            {"COMM", {0x00, 0x00}, concat({{0}, bytesOf("eng"), bytesOf("d"), {0}, bytesOf("x")})}};
        const Bytes audio = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};

        const TaggedFile back = ID3::read(ID3::write(file, audio));
        EXPECT_EQ(back.tags, normalizedTags(file)) << "v" << major;
        EXPECT_EQ(back.id3->rawFrames, file.id3->rawFrames) << "v" << major;
        EXPECT_EQ(back.id3->major, file.id3->writeMajor());
    }
}

TEST(ID3WriterRoundTrip, FixturesReadBackEqualAndKeepTheirFramesByteForByte) {
    for (const char* name : mp3Fixtures) {
        const Bytes original = test::fixture(name);
        const TaggedFile read = ID3::read(original);
        // Saves with default options, which must leave the presence of a trailer as it was.
        const TaggedFile unchanged = ID3::read(ID3::write(read, original));
        EXPECT_EQ(unchanged.tags, normalizedTags(read)) << name;
        EXPECT_EQ(unchanged.id3->rawFrames, read.id3->rawFrames) << name;
        EXPECT_EQ(unchanged.id3->major, read.id3->writeMajor()) << name;
        EXPECT_EQ(unchanged.id3->hasV1, read.id3->hasV1) << name;

        TaggedFile edited = read;
        edited.tags.title = "Nuevo título ✓";
        edited.tags.isPodcast = true;
        edited.tags.chapters = {ChapterMark(0, std::nullopt, "Only")};
        // Flips the trailer, so a fixture that has one tests removal and one that has none tests
        // adding it.
        const bool writeV1 = !read.id3->hasV1;
        const Bytes written = ID3::write(edited, original, {.writeV1 = writeV1});
        const TaggedFile back = ID3::read(written);
        EXPECT_EQ(back.tags, normalizedTags(edited)) << name;
        EXPECT_EQ(back.id3->rawFrames, read.id3->rawFrames) << name;
        EXPECT_EQ(back.id3->hasV1, writeV1) << name;

        // The audio between the tag and the trailer is carried over unchanged.
        const std::size_t oldEnd = original.size() - (read.id3->hasV1 ? 128 : 0);
        const std::size_t newEnd = written.size() - (writeV1 ? 128 : 0);
        // Each side starts at its own tag region, because the new tag may differ in length from
        // the old one. Passing both end positions makes a difference in audio length fail too.
        EXPECT_TRUE(std::equal(original.begin() + read.id3->tagRegion, original.begin() + oldEnd,
                               written.begin() + back.id3->tagRegion, written.begin() + newEnd))
            << name;
    }
}
