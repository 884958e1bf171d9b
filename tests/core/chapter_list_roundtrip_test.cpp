/*
 * Sends a fixed chapter list through the writer and reader of each format and checks what comes
 * back. Since formats differ in what they can store, one helper reduces both the original and the
 * reread list to what the format can hold, and the two summaries are compared as text. Further
 * tests pin what that reduction hides: ends, empty lists, the exact text written, and files read
 * from disk with their format detected.
 */
#include "chapter_summary.h"
#include "chapters/chapter_list.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>

using namespace vellumark;
using vellumark::test::chapterSummary;

namespace {

// Titles with what each syntax must escape, a link, an empty title, milliseconds and a start
// past 24 hours.
Chapters sample() {
    // The third chapter starts at 90,000,000 ms, which is 25:00:00, and lasts 520 ms. The last has
    // no end, and its title holds the arrow that WebVTT uses between times.
    return {
        ChapterMark(0, 1250, "Intro = start; #1 \\ back", "https://example.com/a?b=1&c=2"),
        ChapterMark(1250, 90'000'000, "Q&A <live> — Ünïcødé ✓ 🎙 \"quoted\""),
        ChapterMark(90'000'000, 90'000'520, "", "https://example.com/late"),
        ChapterMark(90'000'520, std::nullopt, "- dashed --> arrow"),
    };
}

// Kept by hand: for a format left out here, links are dropped from both sides of the comparison,
// so losing them would go unnoticed.
bool carriesLinks(ChapterFormat format) {
    return format == ChapterFormat::podcastJSON || format == ChapterFormat::podlove ||
           format == ChapterFormat::text || format == ChapterFormat::vellumarkJSON;
}

// What survives a trip through `format`: starts, titles and (where the format has them) links.
// A CUE sheet counts in frames of 1/75 s and cannot quote a quote.
std::string carried(Chapters chapters, ChapterFormat format) {
    // The list is a by-value copy, so editing the marks leaves the caller's chapters alone.
    for (ChapterMark& mark : chapters) {
        mark.end.reset();
        if (!carriesLinks(format)) mark.url.reset();
        if (format == ChapterFormat::cue) {
            // Rounds to the nearest frame, then cuts back to whole milliseconds: 1250 gives (93750
            // + 500) / 1000 = 94 frames, and 94000 / 75 = 1253. The order of the integer divisions
            // matters. For the 25-hour starts the product passes 32 bits.
            mark.start = (mark.start * 75 + 500) / 1000 * 1000 / 75;
            for (char& c : mark.title)
                if (c == '"') c = '\'';
        }
    }
    return chapterSummary(chapters);
}

} // namespace

TEST(ChapterListRoundTrip, EveryFormatGivesBackWhatItCarries) {
    // Walks the library's own table, so a format added there is tested without a change here.
    for (const ChapterFormatInfo& info : chapterFormats()) {
        SCOPED_TRACE(std::string(info.name));
        const std::string text = ChapterList::render(sample(), info.format, "episode.mp3");
        const auto read = ChapterList::parse(text, info.format);
        // Both sides are reduced, because the original holds details the format may drop and the
        // reread list may hold ends the reduction ignores.
        EXPECT_EQ(carried(read.chapters, info.format), carried(sample(), info.format)) << text;

        // Detected without a hint, and stable when written again.
        const auto detected =
            ChapterList::parse(text, std::nullopt, "x." + std::string(info.extensions.front()));
        EXPECT_EQ(detected.format, info.format);
        // Starts from the reread list, where the first trip's losses have already happened. A CUE
        // start of 1253 ms rounds to frame 94 again, so a second trip must change nothing.
        EXPECT_EQ(
            ChapterList::render(read.chapters, info.format, "episode.mp3"),
            ChapterList::render(
                ChapterList::parse(ChapterList::render(read.chapters, info.format, "episode.mp3"),
                                   info.format)
                    .chapters,
                info.format, "episode.mp3"));
    }
}

TEST(ChapterListRoundTrip, FormatsWithEndsKeepThem) {
    for (ChapterFormat format :
         {ChapterFormat::podcastJSON, ChapterFormat::ffmetadata, ChapterFormat::audacity,
          ChapterFormat::webVTT, ChapterFormat::vellumarkJSON}) {
        const auto read = ChapterList::parse(ChapterList::render(sample(), format), format);
        // Stops the test before the indexing below can run past a short list.
        ASSERT_EQ(read.chapters.size(), 4u);
        EXPECT_EQ(read.chapters[0].end, 1250) << chapterFormatInfo(format).name;
        EXPECT_EQ(read.chapters[2].end, 90'000'520) << chapterFormatInfo(format).name;
    }
}

TEST(ChapterListRoundTrip, EmptyListsStayEmpty) {
    // The format is passed to the reader, so this checks that an empty list's text can be read,
    // not that it can be recognised.
    for (const ChapterFormatInfo& info : chapterFormats())
        EXPECT_TRUE(
            ChapterList::parse(ChapterList::render({}, info.format), info.format).chapters.empty())
            << info.name;
}

TEST(ChapterListRoundTrip, WritesWhatPublishersExpect) {
    const Chapters chapters = {ChapterMark(0, 12'500, "Intro", "https://example.com"),
                               ChapterMark(12'500, 61'001, "Next")};
    EXPECT_EQ(ChapterList::render(chapters, ChapterFormat::podcastJSON),
              "{\n  \"version\": \"1.2.0\",\n  \"chapters\": [\n    {\n      \"startTime\": 0,\n"
              "      \"title\": \"Intro\",\n      \"url\": \"https://example.com\",\n"
              "      \"endTime\": 12.5\n    },\n    {\n      \"startTime\": 12.5,\n"
              "      \"title\": \"Next\",\n      \"endTime\": 61.001\n    }\n  ]\n}\n");
    EXPECT_EQ(
        ChapterList::render(chapters, ChapterFormat::podlove),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<psc:chapters version=\"1.2\" xmlns:psc=\"http://podlove.org/simple-chapters\">\n"
        "  <psc:chapter start=\"00:00:00.000\" title=\"Intro\" href=\"https://example.com\" />\n"
        "  <psc:chapter start=\"00:00:12.500\" title=\"Next\" />\n</psc:chapters>\n");
    EXPECT_EQ(ChapterList::render(chapters, ChapterFormat::text),
              "00:00:00.000 Intro <https://example.com>\n00:00:12.500 Next\n");
    // 12,500 ms is 937.5 frames, rounded up to 938: 12 seconds take 900, leaving 38, hence
    // 00:12:38.
    EXPECT_EQ(
        ChapterList::render(chapters, ChapterFormat::cue, "show.m4b"),
        "FILE \"show.m4b\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"Intro\"\n"
        "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE \"Next\"\n    INDEX 01 00:12:38\n");
    EXPECT_EQ(ChapterList::render(chapters, ChapterFormat::audacity),
              "0.000000\t12.500000\tIntro\n12.500000\t61.001000\tNext\n");
    EXPECT_EQ(ChapterList::render(chapters, ChapterFormat::webVTT),
              "WEBVTT\n\n00:00:00.000 --> 00:00:12.500\nIntro\n\n"
              "00:00:12.500 --> 00:01:01.001\nNext\n");
}

TEST(ChapterListRoundTrip, ReadsWhatFFmpegWrites) {
    // No format is passed, so the reader must find it from the content and the file name.
    const auto read = [](const char* name) {
        const Bytes bytes = test::readFile(std::string(VELLUMARK_TEST_DATA) + "/chapters/" + name);
        return ChapterList::parse(std::string(bytes.begin(), bytes.end()), std::nullopt, name);
    };
    const auto metadata = read("ffmpeg-chapters.ffmeta");
    EXPECT_EQ(metadata.format, ChapterFormat::ffmetadata);
    EXPECT_EQ(chapterSummary(metadata.chapters),
              "0-1250 \"Intro = start; #1 \\ back\" | 1250-2500 \"Café ✓ 🎙\" | "
              "2500-3000 \"Q&A <live>\"");

    const auto webVTT = read("ffmpeg-chapters.vtt");
    EXPECT_EQ(webVTT.format, ChapterFormat::webVTT);
    // The last cue starts at 3,600,500 ms, just past one hour, and the gap before it is kept
    // rather than closed by stretching the third chapter.
    EXPECT_EQ(chapterSummary(webVTT.chapters),
              "0-1250 \"Intro = start\" | 1250-2500 \"Café ✓ 🎙\" | 2500-3000 \"Q&A\" | "
              "3600500-3601000 \"Late\"");
}

// A carriage return ending a title is the title's own, not half of a line break.
TEST(ChapterListRoundTrip, FFmetadataKeepsACarriageReturnThatEndsATitle) {
    const Chapters chapters = {ChapterMark(0, 1000, "Main topic\r\r"),
                               ChapterMark(1000, 2000, "B")};
    const std::string text = ChapterList::render(chapters, ChapterFormat::ffmetadata, "e.mp3");
    // Compares the chapters themselves rather than summaries, so ends and each byte of the titles
    // count.
    EXPECT_EQ(ChapterList::parse(text, ChapterFormat::ffmetadata).chapters, chapters);
    // A file written on Windows still reads: its line breaks are not part of the titles.
    EXPECT_EQ(ChapterList::parse(";FFMETADATA1\r\n[CHAPTER]\r\nTIMEBASE=1/1000\r\nSTART=0\r\n"
                                 "END=1000\r\ntitle=A\r\n",
                                 ChapterFormat::ffmetadata)
                  .chapters,
              (Chapters{ChapterMark(0, 1000, "A")}));
}
