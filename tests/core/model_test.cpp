/*
 * Pins down the behaviour of the plain record types: tags, artwork, chapter marks, UUIDs, audio
 * format names, and the Base64 text that artwork bytes take in JSON. The tag tests share
 * fullTags(), which fills each field, and then change one thing on a copy, so a failure points at
 * a single rule. Equality is tested apart from JSON, because the round-trip tests rely on it to
 * judge their result. Chapter normalisation runs from a table of small inputs with the expected
 * marks written out.
 */
#include "base/base64.h"
#include "base/uuid.h"
#include "records/artwork.h"
#include "records/audio_format.h"
#include "records/chapter_mark.h"
#include "records/tags.h"
#include "test_support.h"

#include <cctype>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

using namespace vellumark;
using nlohmann::ordered_json;
using vellumark::test::bytesOf;
using vellumark::test::copyOf;

namespace {

// The first six of the eight PNG signature bytes. That is enough for Artwork::sniff, which is
// content with four, but too short for imageKind, so the same constant serves as a positive case
// in one test and a negative one in the other.
const Bytes pngStart = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A};

// Fills each member with something other than its default, so a field lost in copying, comparing
// or JSON shows up. The two chapters differ on purpose: the first has an end and a URL, the second
// has neither, which covers both forms of the optional members.
Tags fullTags() {
    Tags tags;
    // textKeys holds pointers to members, so the loop reaches the text fields without naming them,
    // and a field added to the catalogue is filled here as well.
    for (std::size_t i = 0; i < Tags::textFieldCount; ++i)
        tags.*Tags::textKeys[i] = "value " + std::to_string(i);
    tags.isPodcast = true;
    tags.artwork = Artwork(pngStart);
    tags.chapters = {ChapterMark(0, 1000, "One", "https://example.com/1"),
                     ChapterMark(1000, std::nullopt, "Two")};
    return tags;
}

// "v0", "v1"…: a value of its own for each field ("v" + … makes GCC 12 -O3 warn falsely).
std::string fieldValue(std::size_t i) {
    std::string value = "v";
    value += std::to_string(i);
    return value;
}

} // namespace

// Writes through the member pointers and reads through the named members. Since each index gets
// its own value, two swapped pointers cannot cancel out: textKeys[3] must land in albumArtist,
// which then reads "v3".
TEST(Tags, CatalogueNamesAddressTheirMembers) {
    Tags tags;
    for (std::size_t i = 0; i < Tags::textFieldCount; ++i) tags.*Tags::textKeys[i] = fieldValue(i);
    // The names are part of the template file format; the members are listed independently.
    const std::pair<std::string_view, const std::string&> members[] = {
        {"title", tags.title},
        {"subtitle", tags.subtitle},
        {"artist", tags.artist},
        {"albumArtist", tags.albumArtist},
        {"album", tags.album},
        {"track", tags.track},
        {"year", tags.year},
        {"genre", tags.genre},
        {"comment", tags.comment},
        {"composer", tags.composer},
        {"copyright", tags.copyright},
        {"url", tags.url},
        {"podcastID", tags.podcastID},
        {"feed", tags.feed},
        {"podcastDescription", tags.podcastDescription},
        {"episodeDescription", tags.episodeDescription},
        {"category", tags.category},
        {"keywords", tags.keywords},
    };
    // Must stop the test on a mismatch, because the loop below indexes textNames by the length of
    // the hand-written list.
    ASSERT_EQ(std::size(members), Tags::textNames.size());
    for (std::size_t i = 0; i < std::size(members); ++i) {
        EXPECT_EQ(Tags::textNames[i], members[i].first);
        EXPECT_EQ(members[i].second, fieldValue(i)) << members[i].first;
    }
    EXPECT_EQ(textFieldLabel("album"), "Podcast (album)");
    EXPECT_EQ(textFieldLabel("url"), "Website (MP3 only)");
}

// A known but unset text field gives an empty string, while an unknown name gives nullopt. Names
// are case-sensitive, and members that are not text, such as isPodcast and chapters, count as
// unknown.
TEST(Tags, FieldByName) {
    Tags tags;
    EXPECT_EQ(tags.field("title"), std::optional<std::string>(""));
    EXPECT_EQ(tags.field("Title"), std::nullopt);
    EXPECT_EQ(tags.field("isPodcast"), std::nullopt);
    EXPECT_EQ(tags.field("chapters"), std::nullopt);

    // Setting an unknown name is silently ignored and must not touch the member of similar
    // spelling or the non-text one.
    tags.setField("Genre", "ignored");
    tags.setField("isPodcast", "true");
    EXPECT_EQ(tags, Tags());

    tags.setField("keywords", "a");
    // The new value is built from the old one before the call stores it, so appending goes from
    // "a" to "a,b".
    tags.setField("keywords", *tags.field("keywords") + ",b");
    EXPECT_EQ(tags.keywords, "a,b");

    tags.genre = "Rock";
    // nullopt clears the field to an empty string; a text field has no separate absent state.
    tags.setField("genre", std::nullopt);
    EXPECT_EQ(tags.genre, "");
}

TEST(Tags, Equality) {
    EXPECT_EQ(Tags(), Tags());
    const Tags base = fullTags();

    Tags freshIDs = base;
    // Ids are random for each mark, so if they counted, two readings of the same file would never
    // compare equal.
    for (ChapterMark& mark : freshIDs.chapters) mark.id = UUID::random();
    EXPECT_EQ(freshIDs, base);

    Tags emptyURL = base;
    // The second chapter has no URL in fullTags(), so this compares an empty URL with an absent
    // one.
    emptyURL.chapters[1].url = "";
    EXPECT_EQ(emptyURL, base);

    Tags emptyArtwork = base;
    // Unlike a chapter URL, artwork keeps the two states apart: a picture with no bytes is not the
    // same as no picture.
    emptyArtwork.artwork = Artwork(Bytes{});
    Tags noArtwork = base;
    noArtwork.artwork.reset();
    EXPECT_NE(noArtwork, emptyArtwork);

    Tags otherMime = base;
    // The bytes stay those of a PNG; the stored type alone makes the difference.
    otherMime.artwork->mime = "image/jpeg";
    EXPECT_NE(otherMime, base);

    Tags otherKeywords = base;
    otherKeywords.keywords += " ";
    EXPECT_NE(otherKeywords, base);

    Tags notPodcast = base;
    notPodcast.isPodcast = false;
    EXPECT_NE(notPodcast, base);

    Tags moreChapters = base;
    moreChapters.chapters.push_back(base.chapters.back());
    EXPECT_NE(moreChapters, base);
}

TEST(TagsJSON, RoundTripInDeclarationOrder) {
    const Tags tags = fullTags();
    // ordered_json keeps insertion order, whereas nlohmann's default json type sorts its keys and
    // would hide a wrong order.
    const ordered_json json = tags;
    std::vector<std::string> keys;
    for (const auto& item : json.items()) keys.push_back(item.key());
    std::vector<std::string> expected(Tags::textNames.begin(), Tags::textNames.end());
    expected.insert(expected.end(), {"isPodcast", "artwork", "chapters"});
    EXPECT_EQ(keys, expected);
    // Six bytes make exactly eight Base64 characters, so no padding appears. The second chapter
    // below has no "end" or "url" key at all, rather than a null one.
    EXPECT_EQ(json["artwork"], (ordered_json{{"mime", "image/png"}, {"data", "iVBORw0K"}}));
    EXPECT_EQ(json["chapters"][1], (ordered_json{{"start", 1000}, {"title", "Two"}}));
    EXPECT_EQ(json.get<Tags>(), tags);

    const ordered_json empty = Tags();
    EXPECT_FALSE(empty.contains("artwork"));
    EXPECT_EQ(empty.get<Tags>(), Tags());
}

// Artwork may be missing or null, and both read as no picture. Other keys must be present and of
// the right kind, and failures surface as ordered_json::exception, even for text that is not
// Base64, so a caller needs one handler.
TEST(TagsJSON, ArtworkIsOptionalEverythingElseRequired) {
    ordered_json json = fullTags();
    json.erase("artwork");
    EXPECT_FALSE(json.get<Tags>().artwork);
    json["artwork"] = nullptr;
    EXPECT_FALSE(json.get<Tags>().artwork);

    const ordered_json valid = fullTags();
    const std::pair<std::string, ordered_json> broken[] = {
        {"chapters", nullptr},
        {"title", nullptr},
        {"keywords", 5},
        {"isPodcast", "yes"},
        {"isPodcast", nullptr},
        {"chapters", ordered_json{{{"start", 0}}}},                  // chapter without title
        {"chapters", ordered_json{{{"start", "0"}, {"title", ""}}}}, // start of the wrong kind
        {"artwork", ordered_json{{"mime", "image/png"}}},            // artwork without data
        {"artwork", ordered_json{{"data", "iVBORw0K"}}},             // artwork without mime
        {"artwork", ordered_json{{"mime", "image/png"}, {"data", "not base64!"}}},
    };
    for (const auto& [key, value] : broken) {
        // Each case starts again from the valid object, so the exception can come from the one
        // changed key alone.
        ordered_json json = valid;
        json[key] = value;
        EXPECT_THROW((void)json.get<Tags>(), ordered_json::exception) << key << " = " << value;
    }
    for (std::string_view key : {"title", "keywords", "isPodcast", "chapters"}) {
        ordered_json json = valid;
        json.erase(std::string(key));
        EXPECT_THROW((void)json.get<Tags>(), ordered_json::exception) << key;
    }
}

// Sniffing knows PNG by its first four bytes and answers image/jpeg for anything else tried here,
// even empty data or a GIF. It supplies a default label and does not validate the picture.
TEST(Artwork, SniffAndConstruct) {
    EXPECT_EQ(Artwork::sniff(pngStart), "image/png");
    EXPECT_EQ(Artwork::sniff(Bytes{0x89, 0x50, 0x4E, 0x47}), "image/png");
    EXPECT_EQ(Artwork::sniff(Bytes{0x89, 0x50, 0x4E}), "image/jpeg");
    EXPECT_EQ(Artwork::sniff(Bytes{}), "image/jpeg");
    EXPECT_EQ(Artwork::sniff(bytesOf("GIF89a")), "image/jpeg");
    EXPECT_EQ(Artwork::sniff(Bytes{0xFF, 0xD8, 0xFF, 0xE0}), "image/jpeg");

    const Artwork sniffed(pngStart);
    EXPECT_EQ(sniffed.mime, "image/png");
    EXPECT_EQ(copyOf(sniffed.bytes()), pngStart);
    // A type given by the caller wins over sniffing, even when it is empty; sniffing happens when
    // the argument is left out.
    EXPECT_EQ(Artwork(pngStart, "image/gif").mime, "image/gif");
    EXPECT_EQ(Artwork(pngStart, "").mime, "");
    EXPECT_NE(Artwork(pngStart), Artwork(Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D}));
}

// Pictures are taken as they are only with a whole signature, so a cut or damaged start is
// refused (or, in the window, decoded) instead of stored as a picture no player shows.
TEST(ImageKind, NeedsTheWholeSignature) {
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // A PNG needs all eight bytes in order, a JPEG the three bytes FF D8 FF at the very start.
    // What follows the signature does not matter.
    const struct {
        Bytes data;
        ImageKind kind;
    } cases[] = {
        {test::concat({png, Bytes{0, 0, 0, 13}}), ImageKind::png},
        {png, ImageKind::png},
        {Bytes(png.begin(), png.end() - 1), ImageKind::none}, // cut short
        {pngStart, ImageKind::none},
        {Bytes{0x89, 'P', 'N', 'G', '\n', '\r', 0x1A, '\n'}, ImageKind::none}, // line ends turned
        {Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\r'}, ImageKind::none},
        {Bytes{0xFF, 0xD8, 0xFF, 0xE0}, ImageKind::jpeg},
        {Bytes{0xFF, 0xD8, 0xFF}, ImageKind::jpeg},
        {Bytes{0xFF, 0xD8}, ImageKind::none},
        {Bytes{0xFF, 0xD8, 0x00, 0xE0}, ImageKind::none},
        {Bytes{0xD8, 0xFF, 0xD8, 0xFF}, ImageKind::none},
        {bytesOf("GIF89a"), ImageKind::none},
        {Bytes{}, ImageKind::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(imageKind(c.data), c.kind) << testing::PrintToString(c.data);
}

TEST(ChapterMark, EqualityIgnoresIdAndAbsentURL) {
    const ChapterMark mark(5, 10, "T");
    ChapterMark copy = mark;
    copy.id = UUID::random();
    EXPECT_EQ(copy, mark);
    // Two marks built from the same arguments still get different ids, which is why equality has
    // to leave the id out.
    EXPECT_NE(ChapterMark(5, 10, "T").id, mark.id);
    EXPECT_EQ(ChapterMark(5, 10, "T", ""), mark);
    EXPECT_NE(ChapterMark(5, 10, "T", "u"), mark);
    EXPECT_NE(ChapterMark(5, std::nullopt, "T"), mark);
    // An end of 0 is a real value and differs from having no end.
    EXPECT_NE(ChapterMark(5, 0, "T"), ChapterMark(5, std::nullopt, "T"));
    EXPECT_NE(ChapterMark(6, 10, "T"), mark);
    EXPECT_NE(ChapterMark(5, 10, "t"), mark);
}

TEST(ChapterMark, JSONForm) {
    const ordered_json full = ChapterMark(1, 2, "T", "u");
    EXPECT_EQ(full.dump(), R"({"start":1,"end":2,"title":"T","url":"u"})");
    const ordered_json bare = ChapterMark(1, std::nullopt, "T");
    EXPECT_EQ(bare.dump(), R"({"start":1,"title":"T"})");

    const ChapterMark read =
        ordered_json::parse(R"({"start":1,"end":null,"title":"T"})").get<ChapterMark>();
    EXPECT_EQ(read, ChapterMark(1, std::nullopt, "T"));
    EXPECT_FALSE(read.url);
    // A number written as 2.0 is whole and is accepted as 2. In the list below, 1.5 and
    // 18446744073709551615 must be refused: nlohmann's plain conversion to a signed 64-bit integer
    // would cut the first to 1 and wrap the second to -1.
    EXPECT_EQ(ordered_json::parse(R"({"start":2.0,"title":"T"})").get<ChapterMark>().start, 2);
    for (const char* bad :
         {R"({"title":"T"})", R"({"start":1})", R"({"start":1.5,"title":"T"})",
          R"({"start":18446744073709551615,"title":"T"})", R"({"start":1,"end":"2","title":"T"})",
          R"({"start":true,"title":"T"})", R"({"start":1,"title":"T","url":3})"})
        EXPECT_THROW((void)ordered_json::parse(bad).get<ChapterMark>(), ordered_json::exception)
            << bad;
}

// Marks are sorted by start, the first is moved to 0, and each end becomes the next start. The
// last end stays if it lies after its start, even past the duration; otherwise the duration is
// used if it lies after the start, and failing that the start itself. So a lone mark at 5000 gives
// 0 to 60000 with that duration, and 0 to 0 without one.
TEST(ChapterMark, Normalized) {
    struct Mark {
        std::int64_t start;
        std::optional<std::int64_t> end;
        std::string title;
    };
    struct Case {
        const char* name;
        std::vector<Mark> input;
        std::optional<std::int64_t> duration;
        std::vector<Mark> expected;
    };
    const Case cases[] = {
        {"empty", {}, 60000, {}},
        {"single, duration fills the end", {{5000, {}, "a"}}, 60000, {{0, 60000, "a"}}},
        {"single, no duration", {{5000, {}, "a"}}, {}, {{0, 0, "a"}}},
        {"duration not after the last start",
         {{0, {}, "a"}, {9000, {}, "b"}},
         9000,
         {{0, 9000, "a"}, {9000, 9000, "b"}}},
        {"equal starts keep input order",
         {{0, {}, "a"}, {30000, {}, "b"}, {30000, {}, "c"}},
         90000,
         {{0, 30000, "a"}, {30000, 30000, "b"}, {30000, 90000, "c"}}},
        {"out of order",
         {{60000, {}, "b"}, {0, {}, "a"}},
         {},
         {{0, 60000, "a"}, {60000, 60000, "b"}}},
        {"stored ends are replaced, except a valid last one",
         {{100, 50, "a"}, {1000, 999999, "b"}, {2000, 90000, "c"}},
         60000,
         {{0, 1000, "a"}, {1000, 2000, "b"}, {2000, 90000, "c"}}},
        {"last end equal to its start counts as absent", {{0, 0, "a"}}, 5000, {{0, 5000, "a"}}},
        {"last end before its start counts as absent",
         {{0, {}, "a"}, {3000, 10, "b"}},
         {},
         {{0, 3000, "a"}, {3000, 3000, "b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Chapters input;
        // The URL is derived from the title, so the check below proves that it moved along with
        // its mark when the sort changed the order.
        for (const Mark& m : c.input) input.emplace_back(m.start, m.end, m.title, m.title + "-url");
        const Chapters output = normalized(input, c.duration);
        ASSERT_EQ(output.size(), c.expected.size());
        for (std::size_t i = 0; i < output.size(); ++i) {
            EXPECT_EQ(output[i].start, c.expected[i].start) << i;
            EXPECT_EQ(output[i].end, c.expected[i].end) << i;
            EXPECT_EQ(output[i].title, c.expected[i].title) << i;
            EXPECT_EQ(output[i].url, c.expected[i].title + "-url") << i;
        }
    }
    // Identity travels with its mark through the sort.
    const Chapters input = {ChapterMark(500, {}, "late"), ChapterMark(0, {}, "early")};
    const Chapters output = normalized(input, {});
    EXPECT_EQ(output[0].id, input[1].id);
    EXPECT_EQ(output[1].id, input[0].id);
}

TEST(UUID, RandomVersionFourText) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string text = UUID::random().text();
        ASSERT_EQ(text.size(), 36u);
        for (std::size_t j = 0; j < text.size(); ++j) {
            // The hyphens split the text into groups of 8, 4, 4, 4 and 12 digits, and letters must
            // be upper case.
            if (j == 8 || j == 13 || j == 18 || j == 23)
                EXPECT_EQ(text[j], '-');
            else
                EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[j])) ||
                            (text[j] >= 'A' && text[j] <= 'F'))
                    << text;
        }
        // The digit at 14 is the version. The one at 19 carries the variant in its top two bits,
        // binary 10, which leaves 8, 9, A or B.
        EXPECT_EQ(text[14], '4');
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 50u);
}

TEST(AudioFormat, StringValues) {
    EXPECT_EQ(toString(AudioFormat::mp3), "mp3");
    EXPECT_EQ(toString(AudioFormat::mp4), "mp4");
    EXPECT_EQ(audioFormatFromString("mp3"), AudioFormat::mp3);
    EXPECT_EQ(audioFormatFromString("mp4"), AudioFormat::mp4);
    // Names match exactly: no case folding, no trimming and no file extensions as aliases.
    for (std::string_view other : {"MP3", "m4a", "mp3 ", ""})
        EXPECT_EQ(audioFormatFromString(other), std::nullopt) << other;
}

TEST(Base64, EncodeAndStrictDecode) {
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    // These lengths cover each remainder modulo 3, and 256 covers each byte value. The text grows
    // by four characters per started group of three, so 256 bytes give 86 groups and 344
    // characters.
    for (std::size_t length : {0, 1, 2, 3, 4, 5, 256}) {
        const Bytes data(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
        const std::string text = base64::encode(data);
        EXPECT_EQ(text.size(), (length + 2) / 3 * 4);
        EXPECT_EQ(base64::decode(text), data) << text;
    }
    EXPECT_EQ(base64::encode(bytesOf("Man")), "TWFu");
    EXPECT_EQ(base64::encode(bytesOf("Ma")), "TWE=");
    // The bits 111110 111111 111100 give the indices 62, 63 and 60, which exercises the two
    // symbols that differ in the URL-safe alphabet.
    EXPECT_EQ(base64::encode(Bytes{0xFB, 0xFF}), "+/8=");
    EXPECT_EQ(base64::decode("TQ=="), bytesOf("M"));

    // Decoding takes canonical padded text or nothing. Several entries have a length divisible by
    // four, such as "TW=u", "TWE=TWFu" and "-_8=", so a length check alone would let them through.
    for (std::string_view bad : {"TWF", "TW=u", "T===", "====", "TWE=TWFu", "TWFu\n",
                                 "TW Fu===", "-_8=", "TWE", "TQ=", "TQ==="})
        EXPECT_EQ(base64::decode(bad), std::nullopt) << bad;
}
