/*
 * Tests a template through its whole life: made from a record's tags, applied to other tags,
 * written as JSON and read back. The helpers turn text into a decoded template, a template into
 * text, or a failed decode into its message, so the tests can compare plain strings. Decoding has
 * two levels of strictness, and the tests hold them apart: bad JSON or a wrong format throws,
 * while a malformed optional part is dropped and the rest kept.
 */
#include "base/base64.h"
#include "records/vellumark_error.h"
#include "template/template.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>

using namespace vellumark;
using vellumark::test::bytesOf;

namespace {

// Starts like a PNG, which lets a cover stored without a mime type come back as image/png.
const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0xFB, 0xFF};

Template decodeText(std::string_view text) {
    return Template::decode(bytesOf(text));
}

// The bytes are kept in a variable because begin() and end() must belong to the same object; two
// calls to encoded() would give two.
std::string encodedText(const Template& t) {
    Bytes bytes = t.encoded();
    return std::string(bytes.begin(), bytes.end());
}

// The message of the VellumarkError thrown by decoding `text`, or "" when it decodes.
std::string decodeError(std::string_view text) {
    // Catches VellumarkError alone, so an exception of another type escapes and fails the test.
    try {
        decodeText(text);
    } catch (const VellumarkError& error) {
        return error.message();
    }
    return "";
}

// Adds the comma only when members follow: `"name": 7` gives `{"format": "vellumark-template",
// "name": 7}`, and an empty text gives the format alone.
std::string withFormat(std::string_view members) {
    return std::string(R"({"format": "vellumark-template")") + (members.empty() ? "" : ", ") +
           std::string(members) + "}";
}

// Mixes fields that belong to the show (album, artist, genre, feed) with ones that belong to the
// episode, so a test can see which of them a template takes.
Tags episode() {
    Tags tags;
    tags.title = "Episode 12";
    tags.subtitle = "A subtitle";
    tags.track = "12";
    tags.episodeDescription = "Long notes";
    tags.album = "The Show";
    tags.artist = "Host";
    tags.genre = "Podcast";
    tags.feed = "https://example.com/feed.xml";
    tags.isPodcast = true;
    tags.artwork = Artwork(png);
    tags.chapters = {ChapterMark(0, 1000, "Intro", std::nullopt)};
    return tags;
}

} // namespace

TEST(Template, FromCopiesNonEmptyShowFieldsFlagAndCover) {
    Template made = Template::from(episode(), "Show");
    EXPECT_EQ(made.name, "Show");
    // Title, subtitle, track, description and chapters are set in the episode too, and must not
    // turn up here.
    std::map<std::string, std::string> expected = {{"album", "The Show"},
                                                   {"artist", "Host"},
                                                   {"feed", "https://example.com/feed.xml"},
                                                   {"genre", "Podcast"}};
    EXPECT_EQ(made.fields, expected);
    EXPECT_EQ(made.isPodcast, true);
    EXPECT_EQ(made.artwork, Artwork(png));
    // The same input gives a new id each time, so ids cannot be compared across templates.
    EXPECT_NE(made.id, Template::from(episode(), "Show").id);
}

TEST(Template, FromLeavesFlagAbsentForNonPodcastAndSkipsEpisodeFields) {
    Tags tags;
    tags.title = "Only a title";
    tags.track = "3";
    Template made = Template::from(tags, "x");
    EXPECT_TRUE(made.fields.empty());
    // A record that is no podcast leaves the flag absent instead of false. A stored false would
    // clear the flag on whatever the template is applied to.
    EXPECT_FALSE(made.isPodcast.has_value());
    EXPECT_FALSE(made.artwork.has_value());
    EXPECT_EQ(encodedText(made).find("isPodcast"), std::string::npos);
}

TEST(Template, ApplyOverwritesOnlyWhatTheTemplateHolds) {
    Tags tags = episode();
    // The empty genre is a held value and clears the field, unlike in from(), which skips empty
    // fields. The unknown name is ignored without an error.
    Template t("t", {{"album", "New Show"}, {"genre", ""}, {"title", "T"}, {"nonsense", "x"}},
               false, std::nullopt);
    t.apply(tags);

    Tags expected = episode();
    expected.album = "New Show";
    expected.genre = "";
    expected.title = "T";
    expected.isPodcast = false;
    EXPECT_EQ(tags, expected); // chapters, cover and untouched fields stay

    Tags plain;
    plain.isPodcast = true;
    // With no flag in the template the target's true stays; the cover is replaced along with its
    // mime type.
    Template("t", {}, std::nullopt, Artwork(Bytes{1, 2}, "image/gif")).apply(plain);
    EXPECT_TRUE(plain.isPodcast);
    ASSERT_TRUE(plain.artwork.has_value());
    EXPECT_EQ(plain.artwork->mime, "image/gif");
}

TEST(Template, EncodedDocumentIsSortedIndentedAndKeepsSlashes) {
    // The fields are given out of order to show the sorting. The cover bytes FB FF BF split into
    // the six-bit values 62, 63, 62, 63, which base64 writes as "+/+/", so slashes are tested in
    // the cover as well as in the name and url.
    Template t("My / Show", {{"keywords", "a,b"}, {"album", "Show"}, {"url", "https://x.org/a"}},
               false, Artwork(Bytes{0xFB, 0xFF, 0xBF}, "image/png"));
    EXPECT_EQ(encodedText(t), R"({
  "artwork": {
    "base64": "+/+/",
    "mime": "image/png"
  },
  "fields": {
    "album": "Show",
    "isPodcast": false,
    "keywords": "a,b",
    "url": "https://x.org/a"
  },
  "format": "vellumark-template",
  "name": "My / Show",
  "version": 1
}
)");
    // An absent cover and flag leave no key at all, while an empty name and empty fields are still
    // written.
    EXPECT_EQ(encodedText(Template("")), R"({
  "fields": {},
  "format": "vellumark-template",
  "name": "",
  "version": 1
}
)");
}

TEST(Template, RoundTripKeepsEverythingButTheId) {
    Tags all;
    // Walks names and member pointers by the same index; reading back by name below would show a
    // mismatch. The text holds quotes, backslashes, control characters and multi-byte characters,
    // which all need care in JSON.
    for (std::size_t i = 0; i < Tags::textNames.size(); ++i)
        all.*Tags::textKeys[i] = std::string(Tags::textNames[i]) + " \"q\" \\ / \t\n ü 🎙 \x01";
    // The empty mime type has to come back empty and not be filled in from the cover's bytes.
    Template t("Ünïcode \"name\" / 🎙", {}, false, Artwork(png, ""));
    t.apply(all);
    for (std::string_view field : Tags::textNames) t.fields[std::string(field)] = *all.field(field);

    for (const Template& original : {t, Template("plain"), Template::from(episode(), "Show")}) {
        Template decoded = Template::decode(original.encoded());
        EXPECT_EQ(decoded.name, original.name);
        EXPECT_EQ(decoded.fields, original.fields);
        EXPECT_EQ(decoded.isPodcast, original.isPodcast);
        EXPECT_EQ(decoded.artwork, original.artwork);
        EXPECT_NE(decoded.id, original.id);
        // Equality includes the id, which is not stored, so a decoded template never equals its
        // original here.
        EXPECT_NE(decoded, original);
    }
}

TEST(Template, EncodingRepairsInvalidUtf8) {
    // A stray byte and a sequence cut off at the end each become one U+FFFD (EF BF BD). Without
    // this the output would be refused on reading, as decoding treats invalid UTF-8 as a syntax
    // error.
    Template t("bad \xFF name", {{"album", "x\xC3"}});
    Template decoded = Template::decode(t.encoded());
    EXPECT_EQ(decoded.name, "bad \xEF\xBF\xBD name");
    EXPECT_EQ(decoded.fields.at("album"), "x\xEF\xBF\xBD");
}

TEST(Template, MinimalDocumentDecodesToEmptyUntitledTemplate) {
    Template t = decodeText(R"({"format":"vellumark-template"})");
    EXPECT_EQ(t.name, "Untitled");
    EXPECT_TRUE(t.fields.empty());
    EXPECT_FALSE(t.isPodcast.has_value());
    EXPECT_FALSE(t.artwork.has_value());
}

TEST(Template, DocumentsOfAnotherFormatAreRejected) {
    // All of these are valid JSON, so they must get this message and not the syntax one. The
    // format has to be a string and match exactly, in case and without trailing space.
    for (std::string_view text :
         {"[]", "\"vellumark-template\"", "null", "{}", R"({"name": "x", "fields": {}})",
          R"({"format": 1})", R"({"format": ["vellumark-template"]})",
          R"({"format": "Vellumark-Template"})", R"({"format": "vellumark-template "})"}) {
        EXPECT_EQ(decodeError(text), "This is not a Vellumark template.") << text;
    }
}

TEST(Template, SyntaxErrorsSayWhere) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // Lines and columns count from 1, and columns count characters, not bytes: x after "ü" is byte
    // 16 but column 15. The position is where parsing breaks, so "not" fails at its second letter,
    // having begun like null, and "trailing" at its third, having begun like true. The number
    // 1e999 is well formed but too large, and its message has no position.
    for (const Case& c : std::initializer_list<Case>{
             {"", "This file is not valid JSON (line 1, column 1)."},
             {"not json", "This file is not valid JSON (line 1, column 2)."},
             {"{\n  \"format\": \"vellumark-template\",\n  \"name\": x\n}",
              "This file is not valid JSON (line 3, column 11)."},
             {"{\"name\": \"ü\", x}", "This file is not valid JSON (line 1, column 15)."},
             {"{\n", "This file is not valid JSON (line 2, column 1)."},
             {"{\"format\": \"vellumark-template\"} trailing",
              "This file is not valid JSON (line 1, column 36)."},
             {"{\"name\": \"a\xFF\"}", "This file is not valid JSON (line 1, column 12)."},
             {"{\"name\": \"\xC0\xAF\"}", "This file is not valid JSON (line 1, column 11)."},
             {"{\"format\": \"vellumark-template\", \"version\": 1e999}",
              "This file is not valid JSON."},
         }) {
        EXPECT_EQ(decodeError(c.text), c.message) << c.text;
    }
}

TEST(Template, MalformedOptionalPartsFallBackToDefaults) {
    // Wrong types and unknown names are dropped one by one: "Album" differs in case, "chapters" is
    // no text field, and the number 1 does not count as a flag.
    Template t = decodeText(withFormat(R"("name": 7, "version": "two", "extra": [1, {}],
        "fields": {"album": "Show", "genre": 5, "Album": "case", "chapters": "x", "isPodcast": 1,
                   "title": "Kept", "track": null, "artist": ["a"]})"));
    EXPECT_EQ(t.name, "Untitled");
    EXPECT_EQ(t.fields, (std::map<std::string, std::string>{{"album", "Show"}, {"title", "Kept"}}));
    EXPECT_FALSE(t.isPodcast.has_value());

    for (std::string_view fields :
         {R"("fields": [])", R"("fields": "album")", R"("fields": null)"}) {
        Template plain = decodeText(withFormat(fields));
        EXPECT_TRUE(plain.fields.empty()) << fields;
    }
    EXPECT_EQ(decodeText(withFormat(R"("fields": {"isPodcast": false})")).isPodcast, false);
    // The flag is read inside "fields" alone; at the top level it is ignored.
    EXPECT_EQ(decodeText(withFormat(R"("isPodcast": true)")).isPodcast, std::nullopt);
    // An empty name is kept, unlike a missing one or one of the wrong type, which becomes
    // "Untitled".
    EXPECT_EQ(decodeText(withFormat(R"("name": "")")).name, "");
}

TEST(Template, DuplicateKeysKeepTheLastValue) {
    // The first format is wrong, so the document can be judged only after its last "format" is
    // known.
    Template t = decodeText(
        R"({"format": "nope", "format": "vellumark-template", "name": "a", "name": "b",
            "fields": {"album": "1", "album": "2"}})");
    EXPECT_EQ(t.name, "b");
    EXPECT_EQ(t.fields.at("album"), "2");
}

TEST(Template, ArtworkIsTakenOnlyWhenWellFormed) {
    std::string pngText = base64::encode(png);
    struct Case {
        std::string artwork;
        std::optional<Artwork> expected;
    };
    // "/9j/" decodes to FF D8 FF, enough to be taken for a JPEG when no mime type is given. Line
    // breaks, spaces, missing or extra padding and the URL-safe alphabet are refused. A mime type
    // that is present but no string discards the whole cover, while an unknown key does no harm.
    for (const Case& c : std::initializer_list<Case>{
             {R"({"base64": ")" + pngText + R"("})", Artwork(png, "image/png")},
             {R"({"base64": "/9j/"})", Artwork(Bytes{0xFF, 0xD8, 0xFF}, "image/jpeg")},
             {R"({"base64": ")" + pngText + R"(", "mime": "image/webp"})",
              Artwork(png, "image/webp")},
             {R"({"base64": "", "mime": ""})", Artwork(Bytes{}, "")},
             {R"({"base64": "/9j/", "note": "x"})", Artwork(Bytes{0xFF, 0xD8, 0xFF})},
             {R"({"base64": "/9j/\n"})", std::nullopt},
             {R"({"base64": "/9j/\r\n/9j/"})", std::nullopt},
             {R"({"base64": " /9j/"})", std::nullopt},
             {R"({"base64": "/9j"})", std::nullopt},
             {R"({"base64": "/9j/===="})", std::nullopt},
             {R"({"base64": "_-8A"})", std::nullopt},
             {R"({"base64": "/9j/", "mime": null})", std::nullopt},
             {R"({"base64": 1})", std::nullopt},
             {R"({"mime": "image/png"})", std::nullopt},
             {R"({})", std::nullopt},
             {R"("/9j/")", std::nullopt},
             {R"(["/9j/"])", std::nullopt},
         }) {
        EXPECT_EQ(decodeText(withFormat(R"("artwork": )" + c.artwork)).artwork, c.expected)
            << c.artwork;
    }
}

TEST(Template, DeeplyNestedDocumentsNeitherCrashNorDecodeWrongly) {
    // Deep enough that a parser recursing once per level could run out of stack.
    constexpr std::size_t depth = 100000;
    std::string open(depth, '[');
    std::string deep = open + std::string(depth, ']');

    // All 100000 brackets are accepted, so the error is at the end of the text, column 100001.
    EXPECT_EQ(decodeError(open),
              "This file is not valid JSON (line 1, column " + std::to_string(depth + 1) + ").");
    EXPECT_EQ(decodeError(deep), "This is not a Vellumark template.");

    std::string nestedObjects;
    // The outermost "format" is an object; the matching string at the innermost level must not
    // count.
    for (std::size_t i = 0; i < depth; ++i) nestedObjects += R"({"format":)";
    nestedObjects += R"("vellumark-template")" + std::string(depth, '}');
    EXPECT_EQ(decodeError(nestedObjects), "This is not a Vellumark template.");

    // Nested values where a string is expected are skipped without being copied.
    Template t = decodeText(withFormat(R"("fields": {"album": )" + deep + R"(, "genre": "G"},)" +
                                       R"("artwork": {"base64": "/9j/", "mime": )" + deep + "}"));
    EXPECT_EQ(t.fields, (std::map<std::string, std::string>{{"genre", "G"}}));
    EXPECT_FALSE(t.artwork.has_value());
}

TEST(Template, HugeDocumentsDecode) {
    Bytes cover(1024 * 1024);
    // 131 is odd, so the low byte runs through all 256 values before repeating.
    for (std::size_t i = 0; i < cover.size(); ++i) cover[i] = static_cast<std::uint8_t>(i * 131);
    std::string longText(256 * 1024, 'x');
    Template big("big", {{"podcastDescription", longText}}, true, Artwork(cover));
    Template decoded = Template::decode(big.encoded());
    EXPECT_EQ(decoded.artwork, big.artwork);
    EXPECT_EQ(decoded.fields, big.fields);

    std::string manyMembers = R"({"format": "vellumark-template", "fields": {)";
    // 20000 unknown names are dropped and the one known field after them is still found.
    for (int i = 0; i < 20000; ++i) manyMembers += "\"k" + std::to_string(i) + "\": \"v\", ";
    manyMembers += R"("album": "A"}})";
    EXPECT_EQ(decodeText(manyMembers).fields.size(), 1u);
}

TEST(Template, ByteOrderMarkIsAccepted) {
    // The three bytes EF BB BF before the brace would otherwise be a syntax error at column 1.
    EXPECT_EQ(decodeText("\xEF\xBB\xBF{\"format\": \"vellumark-template\", \"name\": \"n\"}").name,
              "n");
}
