/*
 * Checks how parsed ID3 frames become tags, chapters, a length and a list of kept raw frames. Most
 * tests build frames with f(), pass them through the local interpret() wrapper and look at both
 * the filled fields and the raw list, since a frame that fills no field usually has to survive
 * there. The remaining tests call the single-frame decoders directly with complete, cut short or
 * oddly encoded payloads. Frame order is part of many cases, because repeated frames follow
 * different rules: for some the first wins, for others the last.
 */
#include "id3/id3.h"
#include "id3_builder.h"

#include <gtest/gtest.h>

using namespace vellumark;
using namespace vellumark::test::id3;

namespace {

// Only the opening signature bytes are given, which is enough to tell the two image types apart.
const Bytes png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0};

// The two zero flag bytes suit versions 2.3 and 2.4; version 2.2 frames have no flags, so those
// tests pass an empty list.
ID3::Frame f(std::string id, Bytes payload, Bytes flags = {0, 0}) {
    return {std::move(id), std::move(flags), std::move(payload)};
}

struct Interpreted {
    Tags tags;
    std::vector<RawFrame> raw;
    std::optional<std::int64_t> length;
};

// Each call starts with empty tags and an empty raw list, so nothing carries over between cases in
// one test.
Interpreted interpret(const std::vector<ID3::Frame>& frames, int major = 3) {
    Interpreted out;
    out.length = ID3::interpret(frames, major, out.tags, out.raw);
    return out;
}

std::vector<std::string> ids(const std::vector<RawFrame>& raw) {
    std::vector<std::string> out;
    for (const RawFrame& frame : raw) out.push_back(frame.id);
    return out;
}

TEST(Interpret, TextFramesFillTheirFields) {
    // Two titles are given on purpose: the later one replaces the earlier.
    const auto r = interpret({
        f("TIT2", textPayload("Old title")),
        f("TIT2", textPayload("Title")),
        f("TIT3", textPayload("Subtitle")),
        f("TPE1", textPayload("Artist")),
        f("TPE2", textPayload("Album artist")),
        f("TALB", textPayload("Show")),
        f("TRCK", textPayload("3/9")),
        f("TCOM", textPayload("Composer")),
        f("TCOP", textPayload("(c) 2024")),
        f("TGID", textPayload("guid-1")),
        f("TDES", textPayload("Show description")),
        f("TCAT", textPayload("Technology")),
        f("TKWD", textPayload("a,b")),
    });
    EXPECT_EQ(r.tags.title, "Title");
    EXPECT_EQ(r.tags.subtitle, "Subtitle");
    EXPECT_EQ(r.tags.artist, "Artist");
    EXPECT_EQ(r.tags.albumArtist, "Album artist");
    EXPECT_EQ(r.tags.album, "Show");
    EXPECT_EQ(r.tags.track, "3/9");
    EXPECT_EQ(r.tags.composer, "Composer");
    EXPECT_EQ(r.tags.copyright, "(c) 2024");
    EXPECT_EQ(r.tags.podcastID, "guid-1");
    EXPECT_EQ(r.tags.podcastDescription, "Show description");
    EXPECT_EQ(r.tags.category, "Technology");
    EXPECT_EQ(r.tags.keywords, "a,b");
    EXPECT_TRUE(r.raw.empty());
    EXPECT_FALSE(r.length);
}

// TDRC beats TYER in either order. Among repeats the rules differ: the first TYER stays, so 2019
// holds against 2020, but the last TDRC wins, so 2022 replaces 2021-03-04.
TEST(Interpret, RecordingDateWinsOverYearAndFirstYearWins) {
    const auto tyer = f("TYER", textPayload("2019"));
    const auto tdrc = f("TDRC", textPayload("2021-03-04"));
    EXPECT_EQ(interpret({tyer, tdrc}).tags.year, "2021-03-04");
    EXPECT_EQ(interpret({tdrc, tyer}).tags.year, "2021-03-04");
    EXPECT_EQ(interpret({tyer, f("TYER", textPayload("2020"))}).tags.year, "2019");
    EXPECT_EQ(interpret({tdrc, f("TDRC", textPayload("2022"))}).tags.year, "2022");
}

TEST(Interpret, GenreReferencesResolve) {
    EXPECT_EQ(interpret({f("TCON", textPayload("(13)"))}).tags.genre, "Pop");
    EXPECT_EQ(interpret({f("TCON", textPayload("(13)Britpop"))}).tags.genre, "Britpop");
    EXPECT_EQ(interpret({f("TCON", textPayload("Podcast"))}).tags.genre, "Podcast");
}

TEST(Interpret, CommentsWithoutDescriptionFillOnceOthersAreKept) {
    const auto first = f("COMM", langPayload("", "first"));
    const auto second = f("COMM", langPayload("", "second"));
    const auto described = f("COMM", langPayload("Notes", "described"));
    // The described comment comes first, yet it must not take the field. It and the second plain
    // comment go to the raw list in file order.
    const auto r = interpret({described, first, second});
    EXPECT_EQ(r.tags.comment, "first");
    ASSERT_EQ(r.raw.size(), 2u);
    EXPECT_EQ(r.raw[0], (RawFrame{"COMM", {0, 0}, test::copyOf(described.payload)}));
    EXPECT_EQ(r.raw[1], (RawFrame{"COMM", {0, 0}, test::copyOf(second.payload)}));

    // An empty first comment leaves the field open for a later one.
    EXPECT_EQ(interpret({f("COMM", langPayload("", "")), first}).tags.comment, "first");
    // Too short to hold a language: kept.
    EXPECT_EQ(ids(interpret({f("COMM", {0, 'e', 'n'})}).raw), std::vector<std::string>{"COMM"});
}

TEST(Interpret, LyricsFillTheEpisodeDescription) {
    // The second lyrics frame finds the field taken and is kept raw, the same rule as for
    // comments.
    const auto r = interpret({f("USLT", langPayload("", "Long text\nwith lines")),
                              f("USLT", langPayload("", "another"))});
    EXPECT_EQ(r.tags.episodeDescription, "Long text\nwith lines");
    EXPECT_EQ(ids(r.raw), std::vector<std::string>{"USLT"});
    EXPECT_EQ(r.tags.comment, "");
}

TEST(Interpret, UserURLWithoutDescriptionIsTheWebsite) {
    const auto described = f("WXXX", userURLPayload("Shop", "http://shop.example"));
    const auto plain = f("WXXX", userURLPayload("", "http://example.com/ep"));
    const auto later = f("WXXX", userURLPayload("", "http://example.com/other"));
    // Only an address without a description fills the field, and the first such frame wins. The
    // other two stay in the raw list.
    const auto r = interpret({described, plain, later});
    EXPECT_EQ(r.tags.url, "http://example.com/ep");
    EXPECT_EQ(r.raw, (std::vector<RawFrame>{{"WXXX", {0, 0}, test::copyOf(described.payload)},
                                            {"WXXX", {0, 0}, test::copyOf(later.payload)}}));
    // An empty payload lacks even the encoding byte, so the frame cannot be read and is kept.
    EXPECT_EQ(ids(interpret({f("WXXX", {})}).raw), std::vector<std::string>{"WXXX"});
}

// A feed frame may hold the bare address or a text payload that starts with an encoding byte. Both
// forms must give the same clean address, without a trailing line feed or zero bytes.
TEST(Interpret, FeedAsTextOrBareAddress) {
    EXPECT_EQ(interpret({f("WFED", bytesOf("https://example.com/feed.xml"))}).tags.feed,
              "https://example.com/feed.xml");
    EXPECT_EQ(interpret({f("WFED", textPayload("https://example.com/0"))}).tags.feed,
              "https://example.com/0");
    EXPECT_EQ(
        interpret({f("WFED", concat({bytesOf("https://example.com/f\n"), {0, 0}}))}).tags.feed,
        "https://example.com/f");
    EXPECT_EQ(interpret({f("WFED", textPayload("https://example.com/t", 3))}).tags.feed,
              "https://example.com/t");
}

TEST(Interpret, FrontCoverWinsOtherPicturesFollowTheKeptFrames) {
    const auto other = f("APIC", picturePayload("image/jpeg", 0, jpeg, "other"));
    const auto front = f("APIC", picturePayload("image/png", 3, png));
    // Picture type 3 is the front cover and wins although type 0 comes first. The losing picture
    // is added after the other kept frames, so TXXX precedes APIC in the result despite the input
    // order.
    const auto r = interpret({other, f("TXXX", textPayload("k")), front});
    ASSERT_TRUE(r.tags.artwork);
    EXPECT_EQ(*r.tags.artwork, Artwork(png, "image/png"));
    EXPECT_EQ(r.raw, (std::vector<RawFrame>{{"TXXX", {0, 0}, textPayload("k")},
                                            {"APIC", {0, 0}, test::copyOf(other.payload)}}));
}

TEST(Interpret, FirstDecodablePictureIsTheFallbackCover) {
    const auto broken = f("APIC", {0, 'x', 'y', 'z', 'w'}); // no MIME terminator
    const auto back = f("APIC", picturePayload("image/jpeg", 4, jpeg));
    // The broken picture cannot be decoded, so the back cover, type 4, becomes the artwork. It
    // then leaves the raw list, while the broken frame stays there.
    const auto r = interpret({broken, back});
    ASSERT_TRUE(r.tags.artwork);
    EXPECT_EQ(test::copyOf(r.tags.artwork->bytes()), jpeg);
    EXPECT_EQ(r.raw, (std::vector<RawFrame>{{"APIC", {0, 0}, test::copyOf(broken.payload)}}));

    // Once a cover is set, a later front cover is kept unread.
    const auto second = f("APIC", picturePayload("image/png", 3, png));
    const auto two = interpret({f("APIC", picturePayload("image/jpeg", 3, jpeg)), second});
    EXPECT_EQ(test::copyOf(two.tags.artwork->bytes()), jpeg);
    EXPECT_EQ(ids(two.raw), std::vector<std::string>{"APIC"});
}

TEST(Picture, MimeTypeAndBounds) {
    // "PNG" is not a full MIME type, so the type comes from the image's first bytes, as it does
    // for an empty one.
    auto sniffed = ID3::picture(picturePayload("PNG", 3, png));
    ASSERT_TRUE(sniffed);
    EXPECT_EQ(sniffed->second.mime, "image/png");
    EXPECT_EQ(ID3::picture(picturePayload("", 3, jpeg))->second.mime, "image/jpeg");
    // A full MIME type is lowercased and believed even though the data here is PNG.
    EXPECT_EQ(ID3::picture(picturePayload("Image/JPEG", 3, png))->second.mime, "image/jpeg");
    EXPECT_EQ(ID3::picture(picturePayload("image/webp", 7, {1}))->first, 7);

    EXPECT_FALSE(ID3::picture(Bytes{0, 'a', 0, 3}));                      // four bytes
    EXPECT_FALSE(ID3::picture(concat({{0}, bytesOf("image/png"), {0}}))); // no type byte
    EXPECT_FALSE(ID3::picture(picturePayload("image/png", 3, {})));       // no image data
    // A UTF-16 description ends with two zero bytes.
    const Bytes wide = concat({{1}, bytesOf("image/png"), {0, 3, 0xFF, 0xFE, 'd', 0, 0, 0}, png});
    // The description must be searched in steps of two bytes: 'd' is stored as 64 00 and the
    // terminator as 00 00. A search byte by byte would match one byte early and leave a stray zero
    // in front of the image.
    EXPECT_EQ(test::copyOf(ID3::picture(wide)->second.bytes()), png);
}

TEST(Interpret, PodcastFlagAndLength) {
    // The podcast frame counts by its presence alone, with an empty payload. Blanks around the
    // length are trimmed before it is parsed.
    auto r = interpret({f("PCST", {}), f("TLEN", textPayload(" 3600000\t"))});
    EXPECT_TRUE(r.tags.isPodcast);
    EXPECT_EQ(r.length, 3600000);
    EXPECT_TRUE(r.raw.empty());
    EXPECT_EQ(interpret({f("TLEN", textPayload("+42"))}).length, 42);
    // A negative length is no length: the estimate takes over.
    EXPECT_FALSE(interpret({f("TLEN", textPayload("-5000"))}).length);
    // The last length wins, even when it does not parse.
    EXPECT_FALSE(
        interpret({f("TLEN", textPayload("1000")), f("TLEN", textPayload("long"))}).length);
}

TEST(Interpret, UnknownFramesAreKeptVerbatimInOrder) {
    const auto txxx = f("TXXX", concat({textPayload("key"), {0}, bytesOf("value")}), {0x40, 0x00});
    // The explicit length of 10 is needed because the text holds a zero byte, where a plain C
    // string would end.
    const auto priv = f("PRIV", bytesOf(std::string_view("owner\0data", 10)));
    EXPECT_EQ(interpret({txxx, priv}).raw,
              (std::vector<RawFrame>{{"TXXX", {0x40, 0x00}, test::copyOf(txxx.payload)},
                                     {"PRIV", {0, 0}, test::copyOf(priv.payload)}}));
}

// In version 2.3 the second flag byte describes the format: 0x80 is compressed, 0x40 encrypted and
// 0x20 grouped. Only the grouped form can be undone here.
TEST(Interpret, Version23FormatFlags) {
    // Compressed or encrypted: kept as stored, not read.
    const auto compressed = f("TIT2", textPayload("zzz"), {0x00, 0x80});
    const auto encrypted = f("TPE1", textPayload("zzz"), {0x00, 0x40});
    auto r = interpret({compressed, encrypted});
    EXPECT_EQ(r.tags.title, "");
    EXPECT_EQ(r.raw,
              (std::vector<RawFrame>{{"TIT2", {0x00, 0x80}, test::copyOf(compressed.payload)},
                                     {"TPE1", {0x00, 0x40}, test::copyOf(encrypted.payload)}}));
    // Grouped: the group byte before the content is dropped, and so is its flag when kept.
    const Bytes grouped = concat({{0x07}, textPayload("Show")});
    EXPECT_EQ(interpret({f("TALB", grouped, {0x00, 0x20})}).tags.album, "Show");
    const auto kept = interpret({f("TXXX", concat({{0x07}, bytesOf("xy")}), {0x00, 0x20})});
    // The flag has to go together with the group byte; if it stayed, the next reader would drop
    // 'x' as the group.
    EXPECT_EQ(kept.raw, (std::vector<RawFrame>{{"TXXX", {0x00, 0x00}, bytesOf("xy")}}));
}

// Version 2.4 uses other bits for the same ideas: 0x40 grouped, 0x08 compressed, 0x04 encrypted,
// 0x02 unsynchronised and 0x01 for a data length in front.
TEST(Interpret, Version24FormatFlags) {
    const auto compressed = f("TIT2", textPayload("zzz"), {0x00, 0x08});
    const auto encrypted = f("TIT2", textPayload("zzz"), {0x20, 0x04});
    auto r = interpret({compressed, encrypted}, 4);
    EXPECT_EQ(r.tags.title, "");
    EXPECT_EQ(r.raw,
              (std::vector<RawFrame>{{"TIT2", {0x00, 0x08}, test::copyOf(compressed.payload)},
                                     {"TIT2", {0x20, 0x04}, test::copyOf(encrypted.payload)}}));

    // Group byte, data length indicator and unsynchronisation are undone before reading.
    const Bytes stored = concat({{0x07}, {0, 0, 0, 5}, {0}, {'a', 0xFF, 0x00, 0xE0, 'b'}});
    // 0x43 sets the group, unsynchronisation and length bits. Dropping the group byte and the four
    // length bytes leaves 00 61 FF 00 E0 62; removing the zero after FF gives five bytes, as the
    // length field says.
    const auto cleaned = interpret({f("TIT2", stored, {0x00, 0x43})}, 4);
    EXPECT_EQ(cleaned.tags.title, "a\u00FF\u00E0b");

    // A kept frame is kept in the cleaned form with the format flags cleared.
    const auto kept = interpret({f("TXXX", concat({{0, 0, 0, 2}, {0, 'x'}}), {0x60, 0x01})}, 4);
    // The status byte 0x60 is left alone; only the format byte is cleared, as the length field it
    // announced is gone.
    EXPECT_EQ(kept.raw, (std::vector<RawFrame>{{"TXXX", {0x60, 0x00}, {0, 'x'}}}));
}

TEST(Interpret, Version22FramesAreMapped) {
    const Bytes pic = concat({{0}, bytesOf("jpg"), {3}, bytesOf("d"), {0}, jpeg});
    const auto r = interpret(
        {
            f("TT2", textPayload("Old"), {}),
            f("TP1", textPayload("Artist"), {}),
            f("TYE", textPayload("1999"), {}),
            f("TLE", textPayload("5000"), {}),
            f("XYZ", textPayload("dropped"), {}),
            f("COM", langPayload("d", "kept"), {}),
            f("PIC", pic, {}),
        },
        2);
    // Three-letter ids are translated first and then follow the usual rules, so TT2 fills the
    // title and TLE gives the length.
    EXPECT_EQ(r.tags.title, "Old");
    EXPECT_EQ(r.tags.artist, "Artist");
    EXPECT_EQ(r.tags.year, "1999");
    EXPECT_EQ(r.length, 5000);
    ASSERT_TRUE(r.tags.artwork);
    EXPECT_EQ(*r.tags.artwork, Artwork(jpeg, "image/jpeg"));
    // XYZ has no longer name and is dropped, unlike an unknown frame of a later version. The
    // comment is kept under its new id, with two zero flag bytes added.
    EXPECT_EQ(r.raw, (std::vector<RawFrame>{{"COMM", {0, 0}, langPayload("d", "kept")}}));
}

TEST(V22Picture, BecomesAnAttachedPicture) {
    // The tail holds the picture type, the description with its terminator and two image bytes. It
    // must pass through unchanged; only the three-letter format is replaced by a MIME type and a
    // zero.
    const Bytes tail = {3, 'd', 0, 1, 2};
    EXPECT_EQ(ID3::v22PictureToAPIC(concat({{1}, bytesOf("pNg"), tail})),
              concat({{1}, bytesOf("image/png"), {0}, tail}));
    // Formats other than PNG become image/jpeg here, even GIF. The letter case of the format does
    // not matter, as "pNg" shows.
    EXPECT_EQ(ID3::v22PictureToAPIC(concat({{0}, bytesOf("GIF"), tail})),
              concat({{0}, bytesOf("image/jpeg"), {0}, tail}));
    // Encoding and format are there but no picture type, so the payload is returned as it came.
    const Bytes tiny = {0, 'P', 'N', 'G'};
    EXPECT_EQ(ID3::v22PictureToAPIC(tiny), tiny);
    EXPECT_EQ(ID3::v22Name("TRK"), "TRCK");
    EXPECT_FALSE(ID3::v22Name("TXX"));
}

// Builds a CHAP payload with one embedded title frame in UTF-8. The major version has to match the
// one given to interpret(), as it decides the embedded header's layout.
Bytes chap(std::string_view id, std::uint32_t start, std::uint32_t end, std::string_view title,
           int major = 4) {
    return chapterPayload(id, start, end, frame(major, "TIT2", textPayload(title, 3)));
}

TEST(Interpret, ChaptersFollowTheTopLevelTableOfContents) {
    const auto late = f("CHAP", chap("ch2", 60000, 120000, "Second"));
    const auto early = f("CHAP", chap("ch1", 0, 60000, "First"));
    // Flag 0x02 marks the top-level table and 0x01 an ordered one, so 0x03 is both. Its list puts
    // ch2 first, and that order is followed even though ch1 starts earlier.
    const auto ctoc = f("CTOC", tocPayload("toc", 0x03, {"ch2", "ch1"}));

    const auto listed = interpret({late, early, ctoc}, 4);
    ASSERT_EQ(listed.tags.chapters.size(), 2u);
    EXPECT_EQ(listed.tags.chapters[0].title, "Second");
    EXPECT_EQ(listed.tags.chapters[1].title, "First");
    EXPECT_TRUE(listed.raw.empty());

    const auto sorted = interpret({late, early}, 4);
    // Without a table the chapters are sorted by start time.
    EXPECT_EQ(sorted.tags.chapters, (Chapters{{0, 60000, "First"}, {60000, 120000, "Second"}}));

    // A nested table is not used; a later top-level one is.
    const auto nested = f("CTOC", tocPayload("sub", 0x01, {"ch1"}));
    const auto second =
        interpret({nested, f("CTOC", tocPayload("toc", 0x02, {"ch1"})), late, early}, 4);
    // A chapter that the table does not list is left out, here ch2. The nested table is not kept
    // as a raw frame either.
    EXPECT_EQ(second.tags.chapters, (Chapters{{0, 60000, "First"}}));
    EXPECT_TRUE(second.raw.empty());

    // Only the first top-level table counts; ids without a chapter are skipped.
    const auto firstWins = interpret({f("CTOC", tocPayload("a", 0x02, {"ch9", "ch2"})),
                                      f("CTOC", tocPayload("b", 0x02, {"ch1"})), late, early},
                                     4);
    // ch9 has no chapter and is skipped, ch2 is found, and ch1 is listed only in the ignored
    // second table.
    EXPECT_EQ(firstWins.tags.chapters, (Chapters{{60000, 120000, "Second"}}));
}

TEST(Interpret, RepeatedElementIdReplacesTheChapter) {
    const auto r =
        interpret({f("CHAP", chap("c", 0, 10, "One")), f("CHAP", chap("c", 5, 10, "Two"))}, 4);
    // The element id identifies a chapter, so the second frame overwrites both the start and the
    // title of the first.
    EXPECT_EQ(r.tags.chapters, (Chapters{{5, 10, "Two"}}));
}

TEST(Interpret, UnreadableChapterIsKept) {
    const auto unterminated = f("CHAP", bytesOf("chapter-without-terminator-and-more"));
    // The first zero ends the id "c", which leaves 15 bytes. Two times and two offsets of four
    // bytes need 16, so the chapter is one byte short.
    const auto shortOne = f("CHAP", concat({bytesOf("c"), Bytes(16, 0)}));
    const auto r = interpret({unterminated, shortOne}, 3);
    EXPECT_TRUE(r.tags.chapters.empty());
    EXPECT_EQ(ids(r.raw), (std::vector<std::string>{"CHAP", "CHAP"}));
}

TEST(Chapter, TimesTitleAndURL) {
    // An end of 0 with a start of 5000 is read as no end at all, whereas an end equal to its
    // start, as in 7 and 7, is kept.
    auto noEnd = ID3::chapter(chapterPayload("c", 5000, 0), 3);
    ASSERT_TRUE(noEnd);
    EXPECT_EQ(noEnd->first, "c");
    EXPECT_EQ(noEnd->second, (ChapterMark{5000, std::nullopt, ""}));
    EXPECT_EQ(ID3::chapter(chapterPayload("c", 7, 7), 3)->second.end, 7);
    // The largest 32-bit end is passed on as it is and must not turn into -1; fitting it to the
    // duration happens later, in ID3::read.
    EXPECT_EQ(ID3::chapter(chapterPayload("c", 0, 0xFFFFFFFF), 3)->second.end, 0xFFFFFFFF);

    const Bytes embedded =
        concat({frame(3, "TIT2", textPayload("Old")),
                frame(3, "WXXX", userURLPayload("d", "http://a.example")),
                frame(3, "TIT2", textPayload("New")), frame(3, "WXXX", userURLPayload("", "")),
                frame(3, "TPE1", textPayload("ignored")), Bytes(4, 0)});
    const auto full = ID3::chapter(chapterPayload("c", 1, 2, embedded), 3);
    // The last title wins, but the empty address does not erase the earlier one. Inside a chapter
    // an address with a description counts too, unlike at the top level. The artist frame is
    // ignored and the four zero bytes end the walk as padding.
    EXPECT_EQ(full->second, (ChapterMark{1, 2, "New", "http://a.example"}));

    // Version 2.2 embedded frames use short headers and mapped ids.
    const auto old = ID3::chapter(chapterPayload("c", 1, 2, frame(2, "TT2", textPayload("T"))), 2);
    EXPECT_EQ(old->second.title, "T");
}

TEST(Toc, ChildIdsAndTopLevel) {
    const auto top = ID3::toc(tocPayload("toc", 0x03, {"a", "b"}));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->first, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(top->second);
    EXPECT_FALSE(ID3::toc(tocPayload("t", 0x01, {}))->second);

    // Count says three; the payload ends after one complete id and an unterminated one.
    const Bytes cut = concat({bytesOf("t"), {0, 0x02, 3}, bytesOf("a"), {0}, bytesOf("bc")});
    // The count is only an upper bound: reading stops when the payload ends, and the unterminated
    // "bc" is not taken as an id.
    EXPECT_EQ(ID3::toc(cut)->first, std::vector<std::string>{"a"});
    EXPECT_FALSE(ID3::toc(bytesOf("toc")));
    // The flags are there but the count byte is missing, so there is no table.
    EXPECT_FALSE(ID3::toc(concat({bytesOf("t"), {0, 2}})));
}

TEST(LanguageAndURLFrames, Decoding) {
    // Zero bytes after the text are padding and must not end up in the string.
    const auto lang = ID3::langText(concat({langPayload("", "text"), {0, 0}}));
    EXPECT_EQ(lang, (std::pair<std::string, std::string>{"", "text"}));
    const Bytes wide = concat({{1},
                               bytesOf("eng"),
                               {0xFF, 0xFE},
                               utf16(u"dé"),
                               {0, 0, 0xFF, 0xFE},
                               utf16(u"tëxt"),
                               {0, 0}});
    // Each of the two strings has its own byte order mark, and the pair of zero bytes between them
    // ends the description.
    EXPECT_EQ(ID3::langText(wide), (std::pair<std::string, std::string>{"dé", "tëxt"}));
    // Encoding and language alone are enough: both strings are then empty, which is not a failure.
    EXPECT_EQ(ID3::langText(Bytes{0, 'e', 'n', 'g'}),
              (std::pair<std::string, std::string>{"", ""}));
    EXPECT_FALSE(ID3::langText(Bytes{0, 'e', 'n'}));

    // The address is ISO-8859-1 whatever the encoding says.
    const Bytes url = concat({{3, 0}, bytesOf("http://x.example/\xE9"), {0}});
    // The byte E9 alone would be invalid UTF-8, the encoding the first byte names. Read as
    // ISO-8859-1 it is é.
    EXPECT_EQ(ID3::userURL(url), (std::pair<std::string, std::string>{"", "http://x.example/é"}));
    EXPECT_EQ(ID3::userURL(Bytes{0}), (std::pair<std::string, std::string>{"", ""}));
    EXPECT_FALSE(ID3::userURL({}));
}

TEST(Keep, FillsMissingFlags) {
    std::vector<RawFrame> raw;
    ID3::keep(f("TXXX", {1}, {}), raw);
    ID3::keep(f("PRIV", {2}, {0x40, 0x02}), raw);
    // Missing flags become two zeros so that kept frames have one shape. Flags that are present
    // are stored untouched, format bits included, so a caller that cleans a payload must clear
    // them itself.
    EXPECT_EQ(raw, (std::vector<RawFrame>{{"TXXX", {0, 0}, {1}}, {"PRIV", {0x40, 0x02}, {2}}}));
}

} // namespace
