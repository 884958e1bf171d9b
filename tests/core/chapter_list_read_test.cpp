/*
 * Checks how ChapterList turns text into chapters, for well-formed, odd and broken input in each
 * format tried here. Tables of cases go through checkReads, which parses with the format named and
 * compares either a one-line summary of the chapters or the exact error text; for some formats it
 * also checks that the content alone gives the format away. Two rules run through the expected
 * results: chapters come out sorted by start, and the earliest one starts at 0 whatever the input
 * said. The tests at the end cover the limit on the number of chapters, very large documents, and
 * the choice of format from content and file name.
 */
#include "chapter_summary.h"
#include "chapters/chapter_list.h"
#include "chapters/chapter_list_error.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace vellumark;
using vellumark::test::chapterSummary;

namespace {

// One input and what reading it gives: the summary of the list, or the error's text.
struct ReadCase {
    // Shown with a failure, since the cases of one format share a single test.
    std::string name;
    std::string input;
    // Holds a summary when the case reads and the full error message when it fails. In a summary,
    // times are milliseconds, an end follows its start after a dash, and a link stands in angle
    // brackets.
    std::string expected;
    // Off by default, so a case that reads is written as three strings in braces; failing cases
    // are built with error().
    bool fails = false;
};

// Marks the case as failing, so the third string is compared with the exception's text and not
// with a summary.
ReadCase error(std::string name, std::string input, std::string message) {
    return {std::move(name), std::move(input), std::move(message), true};
}

// Reads every case in `format` and, when `detected`, also without naming the format.
void checkReads(ChapterFormat format, const std::vector<ReadCase>& cases, bool detected = true) {
    for (const ReadCase& c : cases) {
        // Names the case in each failure reported below, up to the end of this round of the loop.
        SCOPED_TRACE(c.name);
        try {
            const auto read = ChapterList::parse(c.input, format);
            // Reached only when parse did not throw. A case meant to fail is reported here, and
            // the loop still goes on to the next one.
            EXPECT_FALSE(c.fails) << "read without an error";
            EXPECT_EQ(chapterSummary(read.chapters), c.expected);
            // Detection is checked only for input that was read; the failing cases stop at the
            // exception before this.
            if (detected) {
                EXPECT_EQ(ChapterList::detect(c.input), format);
            }
        } catch (const ChapterListError& failure) {
            // Other exception types are not caught: they end the test and are reported by gtest,
            // so a parser has to turn each failure tried here into a ChapterListError.
            EXPECT_TRUE(c.fails) << failure.what();
            EXPECT_EQ(std::string(failure.what()), c.expected);
        }
    }
}

// The UTF-8 byte order mark. It may come before any format's first character and must neither hide
// the header nor end up in a title.
const std::string bom = "\xEF\xBB\xBF";
// Chapters are recognised by this namespace and not by the prefix: the cases below use both psc:
// and a default namespace, and the same element names in another namespace are refused.
const std::string psc = "http://podlove.org/simple-chapters";

} // namespace

// Times are seconds, possibly with a fraction, and become whole milliseconds: 90000.0005 s is
// 90000000.5 ms and rounds up to 90000001, while 1.00049 s is 1000.49 ms and rounds down to 1000.
// Unknown keys are skipped, and a missing title is read as an empty one. Errors in a chapter's
// values name the chapter, counted from 1 in file order; errors in the JSON syntax name the line.
TEST(ChapterListRead, PodcastingJSON) {
    checkReads(
        ChapterFormat::podcastJSON,
        {
            {"valid, with keys outside our model",
             R"({"version": "1.2.0", "author": "Host", "chapters": [
              {"startTime": 0, "title": "Intro", "url": "https://a.example", "img": "a.jpg"},
              {"startTime": 12.5, "title": "Next", "endTime": 60, "toc": false,
               "location": {"name": "Berlin", "geo": "geo:52.5,13.4"}}]})",
             R"(0 "Intro" <https://a.example> | 12500-60000 "Next")"},
            {"zero chapters", R"({"version": "1.2.0", "chapters": []})", ""},
            {"one chapter without a title, not at 0", R"({"chapters": [{"startTime": 5}]})",
             R"(0 "")"},
            {"unsorted, equal starts keep their order",
             R"({"chapters": [{"startTime": 30, "title": "C"}, {"startTime": 10, "title": "A"},
                          {"startTime": 10, "title": "B"}, {"startTime": 0, "title": "Z"}]})",
             R"(0 "Z" | 10000 "A" | 10000 "B" | 30000 "C")"},
            {"BOM, Windows line ends, Unicode",
             bom + "{\r\n\"chapters\": [\r\n{\"startTime\": 0, \"title\": \"Ünïcødé ✓ "
                   "🎙\"}]}\r\n",
             R"(0 "Ünïcødé ✓ 🎙")"},
            {"past 24 hours, halves rounded away from zero",
             R"({"chapters": [{"startTime": 0}, {"startTime": 90000.0005, "title": "late"},
                          {"startTime": 1.00049, "title": "down"}, {"startTime": 2e1}]})",
             R"(0 "" | 1000 "down" | 20000 "" | 90000001 "late")"},
            error("a time that is text",
                  R"({"chapters": [{"startTime": 0}, {"startTime": "1:00"}]})",
                  R"(chapter 2: "startTime" is not a number of seconds)"),
            error("a negative time", R"({"chapters": [{"startTime": -1}]})",
                  R"(chapter 1: "startTime" is not a number of seconds)"),
            error("no start", R"({"chapters": [{"title": "x"}]})",
                  R"(chapter 1: "startTime" is missing)"),
            error("a title that is not text", R"({"chapters": [{"startTime": 0, "title": 7}]})",
                  R"(chapter 1: "title" is not a string)"),
            error("an end before the start", R"({"chapters": [{"startTime": 9, "endTime": 3}]})",
                  R"(chapter 1: "endTime" is before "startTime")"),
            error("truncated", "{\"version\": \"1.2.0\",\n \"chapters\": [{\"startTime\": 0,",
                  "line 2: not valid JSON: it ends too early"),
            error("broken in the middle", "{\"chapters\": [\n{\"startTime\": 0 \"title\": \"x\"}]}",
                  "line 2: not valid JSON"),
            error("a number beyond a double", R"({"chapters": [{"startTime": 8E800}]})",
                  "This JSON holds a number too large to be a time."),
            error("no chapters list", R"({"version": "1.2.0"})",
                  "This JSON is not a chapter list: expected a JSON array of chapters or a "
                  "Podcasting 2.0 object with a \"chapters\" list."),
        });
}

TEST(ChapterListRead, PodloveSimpleChapters) {
    const std::string head = "<psc:chapters version=\"1.2\" xmlns:psc=\"" + psc + "\">\n";
    checkReads(
        ChapterFormat::podlove,
        {
            {"inside a feed, every time form",
             "<?xml version=\"1.0\"?>\n<rss><channel><item>\n" + head +
                 "<psc:chapter start=\"0\" title=\"Welcome\"/>\n"
                 "<psc:chapter start=\"3:07\" title=\"Q&amp;A\" href=\"https://podlove.org/\"/>\n"
                 "<psc:chapter start=\"8:26.250\" title=\"Plugin\" image=\"x.jpg\"/>\n"
                 "<psc:chapter start=\"01:02:03.5\" title=\"Long\"/>\n"
                 "</psc:chapters></item></channel></rss>\n",
             R"(0 "Welcome" | 187000 "Q&A" <https://podlove.org/> | 506250 "Plugin" | 3723500 "Long")"},
            {"zero chapters", "<psc:chapters version=\"1.2\" xmlns:psc=\"" + psc + "\"/>", ""},
            {"one chapter, default namespace",
             "<chapters xmlns=\"" + psc +
                 "\"><chapter start=\"00:00:10\" title=\"Only\"/></chapters>",
             R"(0 "Only")"},
            {"unsorted",
             head + "<psc:chapter start=\"2:00\" title=\"B\"/>"
                    "<psc:chapter start=\"1:00\" title=\"A\"/></psc:chapters>",
             R"(0 "A" | 120000 "B")"},
            {"BOM, Windows line ends, Unicode",
             bom + "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" + head +
                 "<psc:chapter start=\"0\" title=\"Résumé ✓ 🎙\"/>\r\n</psc:chapters>\r\n",
             R"(0 "Résumé ✓ 🎙")"},
            {"past 24 hours",
             head + "<psc:chapter start=\"0\" title=\"A\"/>"
                    "<psc:chapter start=\"25:00:00.000\" title=\"B\"/></psc:chapters>",
             R"(0 "A" | 90000000 "B")"},
            error("a broken time",
                  head + "<psc:chapter start=\"0\" title=\"A\"/>\n"
                         "<psc:chapter start=\"1:7x\" title=\"B\"/>\n</psc:chapters>",
                  "line 3: the start 1:7x is not hh:mm:ss.mmm, mm:ss or seconds"),
            error("minutes past 59",
                  head + "<psc:chapter start=\"1:75\" title=\"B\"/></psc:chapters>",
                  "line 2: the start 1:75 is not hh:mm:ss.mmm, mm:ss or seconds"),
            error("no title", head + "<psc:chapter start=\"0\"/>\n</psc:chapters>",
                  "line 2: the chapter has no title"),
            error("no start", head + "\n<psc:chapter title=\"A\"/>\n</psc:chapters>",
                  "line 3: the chapter has no start"),
            error("truncated", head + "<psc:chapter start=\"0\" title=\"A\"/>\n",
                  "line 2: the XML ends too early"),
            error("not well-formed",
                  head + "<psc:chapter start=\"0\" title=\"A\">\n</psc:chapters>",
                  "line 3: the XML is not well-formed (start-end tags mismatch)"),
            error(
                "another namespace",
                "<chapters xmlns=\"http://example.com/\"><chapter start=\"0\" "
                "title=\"A\"/></chapters>",
                "This XML holds no Podlove Simple Chapters (a <chapters> element in the namespace "
                "http://podlove.org/simple-chapters)."),
        });
}

TEST(ChapterListRead, ChapterTextFile) {
    checkReads(
        ChapterFormat::text,
        {
            {"every time form and separator, links in angle brackets",
             "00:00:00.000 Intro\n00:01:30.500 - Part two <https://example.com/2>\n"
             "1:02:03 \u2014 Third\n2:05\tTabbed\n",
             R"(0 "Intro" | 90500 "Part two" <https://example.com/2> | 125000 "Tabbed" | 3723000 "Third")"},
            {"zero chapters", "\n  \n", ""},
            {"one chapter", "0:05 Only", R"(0 "Only")"},
            {"unsorted", "10:00 B\n0:00 A\n", R"(0 "A" | 600000 "B")"},
            {"BOM, Windows line ends, Unicode",
             bom + "0:00 Einführung ✓\r\n1:00 日本語 🎙\r\n",
             R"(0 "Einführung ✓" | 60000 "日本語 🎙")"},
            {"past 24 hours", "0:00 A\n25:00:00 B\n", R"(0 "A" | 90000000 "B")"},
            {"a dash and no title is an empty title", "0:00 -\n", R"(0 "")"},
            error("a broken time", "0:00 Intro\n\n1:7x Broken\n",
                  "line 3: the time 1:7x is not h:mm:ss or m:ss"),
            error("minutes past 59", "1:75 Late\n", "line 1: the time 1:75 is not h:mm:ss or m:ss"),
            error("no title", "0:00 Intro\n1:00\n", "line 2: the chapter at 1:00 has no title"),
            error("a line without a time", "Chapters:\n0:00 Intro\n",
                  "line 1: the line does not start with a time (h:mm:ss or m:ss)"),
        },
        false);
}

TEST(ChapterListRead, DescriptionTextSkipsProseButNotBrokenTimes) {
    // Prose around the chapters that comes close to looking like one: a line starting with a
    // number, one with a decimal, and a bare 12:00 without a title.
    const std::string description = "Welcome to episode 12!\n\nChapters:\n0:00 Intro\n"
                                    "2 guests, 10.5% more\n5:30 - Main topic\n12:00\n"
                                    "Thanks for listening.\n";
    // No format is named here, so the text is taken as a description. The bare 12:00, an error
    // when the format is named, is passed over, and 5:30 becomes 330000.
    const auto read = ChapterList::parse(description);
    EXPECT_EQ(read.format, ChapterFormat::text);
    EXPECT_EQ(chapterSummary(read.chapters), R"(0 "Intro" | 330000 "Main topic")");

    // A line that starts like a time is a chapter with a typo, not prose to skip.
    for (const char* broken : {"00:01:7x Broken", "1:7x is not a time", "10:30am coffee"}) {
        // Each starts with digits and a colon, which is enough to count as a time even when the
        // rest is wrong.
        try {
            // The empty braces leave the format open and the file name comes third, as for a file
            // picked by the user.
            ChapterList::parse("Chapters:\n0:00 Intro\n" + std::string(broken) + "\n", {},
                               "notes.txt");
            ADD_FAILURE() << "skipped " << broken;
        } catch (const ChapterListError& failure) {
            // The error quotes the line's first word, so the expected time is cut at the first
            // space: "10:30am" from "10:30am coffee".
            const std::string time = std::string(broken).substr(0, std::string(broken).find(' '));
            EXPECT_EQ(std::string(failure.what()),
                      "line 3: the time " + time + " is not h:mm:ss or m:ss");
        }
    }
}

// A time is START multiplied by TIMEBASE: 66150 ticks of 1/44100 s are 1.5 s, so 1500 ms. Without
// a TIMEBASE the ticks are nanoseconds. A backslash makes the next character literal, even a line
// break, which is how a title can span two lines. Keys outside [CHAPTER] sections are passed over,
// so the episode's own title does not become a chapter's. A missing START is reported at the line
// that opens the section, a wrong value at its own line.
TEST(ChapterListRead, FFmpegMetadata) {
    checkReads(
        ChapterFormat::ffmetadata,
        {
            {"escapes, other sections and comments",
             ";FFMETADATA1\ntitle=Episode\n# a comment\n[STREAM]\ntitle=x\n"
             "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1200\ntitle=a\\=b\\;c\\#d\\\\e\n"
             "[CHAPTER]\nTIMEBASE=1/44100\nSTART=66150\nEND=88200\nartist=x\ntitle=two\\\nlines\n",
             "0-1200 \"a=b;c#d\\e\" | 1500-2000 \"two\nlines\""},
            {"zero chapters", ";FFMETADATA1\ntitle=Episode\n", ""},
            {"one chapter without a title, nanoseconds by default",
             ";FFMETADATA1\n[CHAPTER]\nSTART=1500000000\n", R"(0 "")"},
            {"unsorted",
             ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1\nSTART=60\ntitle=B\n"
             "[CHAPTER]\nTIMEBASE=1/1\nSTART=0\ntitle=A\n",
             R"(0 "A" | 60000 "B")"},
            {"BOM, Windows line ends, Unicode",
             bom + ";FFMETADATA1\r\n[CHAPTER]\r\nTIMEBASE=1/1000\r\nSTART=0\r\nEND=5\r\n"
                   "title=Ünï ✓ 🎙\r\n",
             R"(0-5 "Ünï ✓ 🎙")"},
            {"past 24 hours",
             ";FFMETADATA1\n[CHAPTER]\nSTART=0\n[CHAPTER]\nTIMEBASE=1/1\n"
             "START=90000\nEND=90001\ntitle=late\n",
             R"(0 "" | 90000000-90001000 "late")"},
            error("a broken time", ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1:00\n",
                  "line 4: START=1:00 is not a whole number of ticks"),
            error("no start", ";FFMETADATA1\n\n[CHAPTER]\nTIMEBASE=1/1000\ntitle=x\n",
                  "line 3: the chapter has no START"),
            error("a broken time base", ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=0/1000\nSTART=0\n",
                  "line 3: TIMEBASE=0/1000 is not a fraction such as 1/1000"),
            error("an end before the start",
                  ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1\nSTART=5\nEND=4\n",
                  "line 5: END is before START"),
            // 2^62 ticks of 2^62 seconds: a thousand times that wraps a 128-bit product.
            error("a time beyond every clock",
                  ";FFMETADATA1\n[CHAPTER]\nSTART=0\ntitle=A\n[CHAPTER]\n"
                  "TIMEBASE=4611686018427387904/1\nSTART=4611686018427387904\ntitle=B\n",
                  "line 7: the time is too large"),
            error("a line that is not KEY=VALUE", ";FFMETADATA1\n[CHAPTER]\nSTART 0\n",
                  "line 3: \"START 0\" is not KEY=VALUE"),
            error("no header", "[CHAPTER]\nSTART=0\n",
                  "line 1: an ffmpeg metadata file starts with ;FFMETADATA1"),
        },
        false);
}

// Times are minutes, seconds and frames, with 75 frames to a second, rounded to the nearest
// millisecond: 01:30:37 is 90 s and 37/75 s, so 90493, and frame 75 is already out of range. There
// are no hours, so the minutes may run past 59, as in 1500:00:74. INDEX 01 is the start; the INDEX
// 00 before it is ignored. Only the outer quotes of a title are removed. A track without INDEX 01
// is reported at its own TRACK line, although the gap shows only once the next track begins.
TEST(ChapterListRead, CueSheet) {
    checkReads(
        ChapterFormat::cue,
        {
            {"a sheet with everything a ripper writes",
             "REM GENRE Podcast\nPERFORMER \"Host\"\nTITLE \"Episode\"\nFILE \"ep.mp3\" MP3\n"
             "  TRACK 01 AUDIO\n    TITLE \"Intro\"\n    PERFORMER \"Host\"\n    INDEX 01 "
             "00:00:00\n"
             "  TRACK 02 AUDIO\n    TITLE \"He said \"hi\"\"\n    INDEX 00 01:29:00\n"
             "    INDEX 01 01:30:37\n  TRACK 03 AUDIO\n    TITLE Word\n    INDEX 01 02:00:01\n",
             R"(0 "Intro" | 90493 "He said "hi"" | 120013 "Word")"},
            {"zero chapters", "FILE \"ep.mp3\" MP3\n", ""},
            {"one chapter", "FILE \"a.mp3\" MP3\nTRACK 01 AUDIO\nINDEX 01 00:05:00\n", R"(0 "")"},
            {"unsorted",
             "FILE \"a\" WAVE\nTRACK 01 AUDIO\nTITLE \"B\"\nINDEX 01 01:00:00\n"
             "TRACK 02 AUDIO\nTITLE \"A\"\nINDEX 01 00:00:00\n",
             R"(0 "A" | 60000 "B")"},
            {"BOM, Windows line ends, Unicode",
             bom + "FILE \"a.mp3\" MP3\r\nTRACK 01 AUDIO\r\nTITLE \"Ünï ✓ 🎙\"\r\nINDEX 01 "
                   "00:00:00\r\n",
             R"(0 "Ünï ✓ 🎙")"},
            {"past 24 hours",
             "FILE \"a\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
             "TRACK 02 AUDIO\nINDEX 01 1500:00:74\n",
             R"(0 "" | 90000987 "")"},
            error("a broken time",
                  "FILE \"a\" WAVE\nTRACK 01 AUDIO\nTITLE \"A\"\nINDEX 01 00:0x:00\n",
                  "line 4: the time 00:0x:00 is not mm:ss:ff"),
            error("75 frames", "FILE \"a\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n",
                  "line 3: the time 00:00:75 is not mm:ss:ff"),
            error("a track without a start",
                  "FILE \"a\" WAVE\nTRACK 01 AUDIO\nTITLE \"A\"\n"
                  "TRACK 02 AUDIO\nINDEX 01 00:01:00\n",
                  "line 2: track 01 has no INDEX 01"),
            error("a misspelt command", "FILE \"a\" WAVE\nTRAKC 01 AUDIO\n",
                  "line 2: TRAKC is not a CUE sheet command"),
            error("two audio files",
                  "FILE \"a\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                  "FILE \"b\" WAVE\n",
                  "line 4: a second FILE: chapters can come from one audio file only"),
        });
}

// A label whose start and end are equal is a point and gets no end; a region keeps both. Lines
// starting with a backslash belong to the label above and are skipped. Detection is off because
// the empty file is a valid list of no labels here, while detect takes empty text for the plain
// text format.
TEST(ChapterListRead, AudacityLabels) {
    checkReads(
        ChapterFormat::audacity,
        {
            {"point and region labels, a spectral line",
             "0.000000\t0.000000\tIntro\n90.500000\t120.000000\tRegion\n"
             "\\\t100.000000\t2000.000000\n125\t125\t\n",
             R"(0 "Intro" | 90500-120000 "Region" | 125000 "")"},
            {"zero chapters", "", ""},
            {"one chapter", "5.000000\t5.000000\tOnly\n", R"(0 "Only")"},
            {"unsorted", "60\t60\tB\n0\t0\tA\n", R"(0 "A" | 60000 "B")"},
            {"BOM, Windows line ends, Unicode", bom + "0.0\t0.0\tÜnï ✓ 🎙\r\n1.0\t1.0\tb\r\n",
             R"(0 "Ünï ✓ 🎙" | 1000 "b")"},
            {"past 24 hours", "0\t0\tA\n90000.0005\t90000.0005\tB\n", R"(0 "A" | 90000001 "B")"},
            error("a broken time", "0\t0\tA\n1.5x\t2\tB\n",
                  "line 2: the time 1.5x is not a number of seconds"),
            error("no tabs", "0 0 Intro\n",
                  "line 1: expected start, end and label separated by tabs"),
            error("an end before the start", "5\t4\tA\n", "line 1: the end is before the start"),
        },
        false);
}

// A cue's text becomes the title with its markup removed, entities decoded and several lines
// joined by a space. Identifiers, notes and settings after the end time are passed over. In the
// single-chapter case only the start moves to 0 and the end stays at 10000. Milliseconds need all
// three digits, so 00:01.5 is refused. A line without a timing may still be an identifier, which
// is why the error for "Intro" and "more" points at the second of them.
TEST(ChapterListRead, WebVTTChapters) {
    checkReads(
        ChapterFormat::webVTT,
        {
            {"identifiers, notes, settings, markup",
             "WEBVTT - chapters\n\nNOTE made by hand\n\nchapter-1\n00:00.000 --> 01:30.500\n"
             "<b>Intro</b> &amp; more\n\n01:30.500 --> 01:02:03.000 align:start\nPart\ntwo\n",
             R"(0-90500 "Intro & more" | 90500-3723000 "Part two")"},
            {"zero chapters", "WEBVTT\n", ""},
            {"one chapter", "WEBVTT\n\n00:00:05.000 --> 00:00:10.000\nOnly\n", R"(0-10000 "Only")"},
            {"unsorted", "WEBVTT\n\n01:00.000 --> 02:00.000\nB\n\n00:00.000 --> 01:00.000\nA\n",
             R"(0-60000 "A" | 60000-120000 "B")"},
            {"BOM, Windows line ends, Unicode",
             bom + "WEBVTT\r\n\r\n00:00.000 --> 00:01.000\r\nÜnï ✓ 🎙\r\n",
             R"(0-1000 "Ünï ✓ 🎙")"},
            {"past 24 hours",
             "WEBVTT\n\n00:00.000 --> 00:01.000\nA\n\n"
             "25:00:00.000 --> 100:00:00.000\nB\n",
             R"(0-1000 "A" | 90000000-360000000 "B")"},
            error("a broken time", "WEBVTT\n\n00:01.5 --> 00:02.000\nA\n",
                  "line 3: the time 00:01.5 is not hh:mm:ss.ttt or mm:ss.ttt"),
            error("no timing", "WEBVTT\n\nIntro\nmore\n",
                  "line 4: expected a cue timing (start --> end)"),
            error("an end before the start", "WEBVTT\n\n00:02.000 --> 00:01.000\nA\n",
                  "line 3: the end is before the start"),
            error("no header", "00:00.000 --> 00:01.000\nA\n",
                  "line 1: a WebVTT file starts with WEBVTT"),
        },
        false);
}

// Here the list is a bare array and times are whole milliseconds, so 2000 stays 2000 and 1.5 is
// refused rather than rounded. The title is required, unknown keys are skipped, and an object in
// place of the array is not accepted. As in the podcast JSON, value errors name the chapter and
// syntax errors the line.
TEST(ChapterListRead, VellumarkJSON) {
    checkReads(
        ChapterFormat::vellumarkJSON,
        {
            {"ends, links and other keys",
             R"([{"start": 2000, "title": "Later", "end": 3000, "note": 1},
             {"start": 0, "title": "Opening", "url": "https://example.com/c"}])",
             R"(0 "Opening" <https://example.com/c> | 2000-3000 "Later")"},
            {"zero chapters", "[]", ""},
            {"BOM, Windows line ends, Unicode",
             bom + "[\r\n{\"start\": 0, \"title\": \"Ünï ✓\"}\r\n]", R"(0 "Ünï ✓")"},
            error("a fraction of a millisecond", R"([{"start": 1.5, "title": "x"}])",
                  "chapter 1 needs \"start\" as a whole, non-negative number of milliseconds"),
            error("no title", R"([{"start": 0, "title": "a"}, {"start": 5}])",
                  "chapter 2 needs \"title\" as a string"),
            error("an end before the start",
                  R"([{"start": 0, "title": "a"}, {"start": 9, "end": 3, "title": "b"}])",
                  "chapter 2: \"end\" is before \"start\""),
            error("not a list", R"({"start": 0, "title": "a"})",
                  "expected a JSON array of chapters"),
            error("truncated", "[{", "line 1: not valid JSON: it ends too early"),
        });
}

TEST(ChapterListRead, RefusesMoreThanTenThousandChapters) {
    // Point labels one second apart, already in order, so that nothing but their number can make
    // the list fail.
    std::string lines;
    for (int i = 0; i < 10'000; ++i)
        lines += std::to_string(i) + "\t" + std::to_string(i) + "\tx\n";
    // The limit itself is still allowed; the refusal starts with the next chapter.
    EXPECT_EQ(ChapterList::parse(lines, ChapterFormat::audacity).chapters.size(), 10'000u);
    // The same text with one line more, so the two results differ only by that chapter.
    lines += "10000\t10000\tone too many\n";
    try {
        ChapterList::parse(lines, ChapterFormat::audacity);
        ADD_FAILURE() << "read 10,001 chapters";
    } catch (const ChapterListError& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "The list has more than 10,000 chapters, more than an episode can hold.");
    }
}

// No time is measured: the checks are on the results, and work that grows with the square of the
// input would show as a test that hardly ends. Each document is built to make one kind of repeated
// search expensive.
TEST(ChapterListRead, ReadsLargeDocumentsInOnePass) {
    // 200,000 keys beside the list and beside a chapter's own: each key used to be inserted
    // after a search of the keys before it.
    std::string keys;
    // The string ends with a comma and a space, so it has to be followed by another key; both
    // places below put one after it.
    for (int i = 0; i < 200'000; ++i) keys += "\"k" + std::to_string(i) + "\": 0, ";
    // The same keys go in twice, once in the outer object and once in the chapter, since the two
    // are separate objects with their own lookups. The single chapter at 5 seconds comes out at 0.
    EXPECT_EQ(chapterSummary(ChapterList::parse("{" + keys + "\"chapters\": [{" + keys +
                                                "\"startTime\": 5, \"title\": \"A\"}]}")
                                 .chapters),
              R"(0 "A")");

    // 10,000 Podlove chapters after four million lines: each chapter's line used to be counted
    // from the start of the file.
    std::string feed = "<rss>" + std::string(4 << 20, '\n') + "<chapters xmlns=\"" + psc + "\">";
    // Stays at exactly 10,000 chapters, the most a list may have, so the size of the document is
    // tested without meeting the limit.
    for (int i = 0; i < 10'000; ++i)
        feed += "<chapter start=\"" + std::to_string(i) + "\" title=\"c\"/>\n";
    EXPECT_EQ(ChapterList::parse(feed + "</chapters></rss>").chapters.size(), 10'000u);

    // Lists nested 20,000 deep under one declaration: each list's namespace used to be looked
    // up through every element above it.
    std::string nested = "<feed xmlns:psc=\"" + psc + "\">";
    // Only the outer element declares the prefix, so each nested list has to get its namespace
    // from there.
    for (int i = 0; i < 20'000; ++i) nested += "<psc:chapters>";
    for (int i = 0; i < 20'000; ++i) nested += "</psc:chapters>";
    try {
        ChapterList::parse(nested + "</feed>", ChapterFormat::podlove);
        ADD_FAILURE() << "read nested lists";
    } catch (const ChapterListError& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "line 1: a second chapter list; import one at a time");
    }
}

// Content decides first, and the file name counts only when the content says nothing.
TEST(ChapterListRead, DetectsByContentThenByFileName) {
    // A WEBVTT header wins over the name x.txt, and tabbed labels win over labels.txt. Empty text
    // follows its extension, or is plain text when there is no name. Extensions match in any case,
    // as x.CUE shows. The extension .txt does not make prose a chapter list, so "nothing here" in
    // notes.txt has no format.
    const std::vector<std::tuple<std::string, std::string, std::optional<ChapterFormat>>> cases = {
        {"  {\"chapters\": []}", "", ChapterFormat::podcastJSON},
        {"[]", "x.json", ChapterFormat::vellumarkJSON},
        {"\n<?xml version=\"1.0\"?><rss/>", "", ChapterFormat::podlove},
        {bom + ";FFMETADATA1\n", "", ChapterFormat::ffmetadata},
        {"WEBVTT\n", "x.txt", ChapterFormat::webVTT},
        {"REM x\nFILE \"a\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n", "", ChapterFormat::cue},
        {"0.000000\t0.000000\tIntro\n", "labels.txt", ChapterFormat::audacity},
        {"Show notes\n0:00 Intro\n", "notes.txt", ChapterFormat::text},
        {"", "chapters.vtt", ChapterFormat::webVTT},
        {"nothing here", "x.CUE", ChapterFormat::cue},
        {"", "", ChapterFormat::text},
        {"nothing here", "notes.txt", std::nullopt},
        {"nothing here", "", std::nullopt},
    };
    // Prints the text and the name with a failure, because the cases have no names of their own.
    for (const auto& [text, fileName, format] : cases)
        EXPECT_EQ(ChapterList::detect(text, fileName), format) << text << " " << fileName;

    try {
        // parse cannot hand back an empty format, so text that detect does not recognise has to
        // end in an error.
        ChapterList::parse("nothing here");
        ADD_FAILURE() << "read a text without chapters";
    } catch (const ChapterListError& failure) {
        // Looks for one phrase only, so the rest of the message is free to change.
        EXPECT_NE(std::string(failure.what()).find("not a chapter list"), std::string::npos);
    }
}
