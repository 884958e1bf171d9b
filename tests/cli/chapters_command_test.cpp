/*
 * Runs the CLI's chapters import, chapters export and set commands on copies of audio fixtures and
 * checks exit status, output and the files left behind. Each test gets its own temporary folder,
 * where the CLI finds files by bare name and reads a chapter list from standard input when the
 * list is named "-". What a save stored is read back with `show --json`, and in one test also with
 * ffprobe as an independent reader. Cases that must fail compare the audio file's bytes before and
 * after.
 */
#include "cli_runner.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using vellumark::test::CliResult;
using vellumark::test::commandOutput;
using vellumark::test::runCli;
using vellumark::test::shellQuoted;
using vellumark::test::slurp;
using vellumark::test::TemporaryFolder;

namespace {

const fs::path fixtures = VELLUMARK_FIXTURES;

const std::vector<std::string> formatNames = {
    "podcast-json", "podlove", "text", "ffmetadata", "cue", "audacity", "webvtt", "vellumark-json"};

// Chapters with a start that a CUE sheet's 1/75 s frames hold exactly (1.2 s = 90 frames).
const std::string webVTTChapters = "WEBVTT\n\n00:00.000 --> 00:01.200\nCafé intro ✓\n\n"
                                   "00:01.200 --> 00:02.520\nZweiter Teil 🎙\n\n"
                                   "00:02.520 --> 00:03.000\nQ&amp;A\n";

class ChaptersCommand : public ::testing::Test {
protected:
    // fs::copy_file carries over the fixture's permissions, so a read-only fixture would give a
    // copy that can't be written; owner write is set for that reason. It throws if the target
    // exists, so a test can copy each fixture only once.
    std::string copy(const std::string& name) {
        fs::copy_file(fixtures / name, dir / name);
        fs::permissions(dir / name, fs::perms::owner_read | fs::perms::owner_write);
        return name;
    }

    CliResult cli(const std::vector<std::string>& args, const std::string& input = "") {
        return runCli(args, dir, input);
    }

    // (start, title) of every chapter, as `show --json` reads them from the file.
    std::vector<std::pair<std::int64_t, std::string>> chapters(const std::string& file) {
        const CliResult shown = cli({"show", "--json", file});
        EXPECT_EQ(shown.status, 0) << shown.err;
        std::vector<std::pair<std::int64_t, std::string>> out;
        // The parsed document needs a name: the loop's range is a reference into it, and before
        // C++23 a temporary would be destroyed before the first pass.
        const Json shownFiles = Json::parse(shown.out);
        for (const Json& mark : shownFiles[0]["tags"]["chapters"])
            out.emplace_back(mark["start"], mark["title"]);
        return out;
    }

    TemporaryFolder folder;
    const fs::path dir = folder.path();
};

// Starts are in milliseconds and titles are decoded, so `&amp;` has become `&`. The third start
// survives a CUE sheet too, as 2.52 s is exactly 189 frames.
const std::vector<std::pair<std::int64_t, std::string>> expected = {
    {0, "Café intro ✓"}, {1200, "Zweiter Teil 🎙"}, {2520, "Q&A"}};

} // namespace

TEST_F(ChaptersCommand, ImportedChaptersAreSavedAndSeenByFFprobe) {
    // An audiobook without a QuickTime chapter track: ffprobe prefers such a track to the Nero
    // list we write, and rewriting it is not part of an import.
    fs::copy_file(fixtures / "m4a-ffmpeg-basic.m4a", dir / "book.m4b");
    for (const std::string& name : {copy("mp3-kid3.mp3"), std::string("book.m4b")}) {
        SCOPED_TRACE(name);
        const CliResult imported = cli({"chapters", "import", name, "-"}, webVTTChapters);
        ASSERT_EQ(imported.status, 0) << imported.err;
        EXPECT_EQ(chapters(name), expected);

        const auto probed =
            commandOutput("ffprobe -v error -show_chapters -of json " + shellQuoted(dir / name));
        ASSERT_TRUE(probed);
        std::vector<std::pair<std::int64_t, std::string>> seen;
        // ffprobe gives start_time as text in seconds. 2.52 times 1000 may land just beside 2520
        // in floating point, so llround picks the nearest whole millisecond.
        const Json probedFile = Json::parse(*probed);
        for (const Json& chapter : probedFile["chapters"])
            seen.emplace_back(
                std::llround(std::stod(chapter["start_time"].get<std::string>()) * 1000),
                chapter["tags"]["title"]);
        EXPECT_EQ(seen, expected);
    }
}

TEST_F(ChaptersCommand, EveryFormatExportsAndImportsTheSameChapters) {
    const std::string source = copy("m4b-ffmpeg-chapters.m4b");
    ASSERT_EQ(cli({"chapters", "import", source, "-"}, webVTTChapters).status, 0);
    const std::string target = copy("mp3-kid3.mp3");
    for (const std::string& format : formatNames) {
        SCOPED_TRACE(format);
        const CliResult exported = cli({"chapters", "export", source, "--format", format});
        ASSERT_EQ(exported.status, 0) << exported.err;
        // The target is emptied before each of the two imports. Otherwise chapters left by the
        // previous one, which are the same, would let an import that wrote nothing pass.
        ASSERT_EQ(cli({"set", "--clear-chapters", target}).status, 0);
        // Detected from the content, then named.
        const CliResult imported = cli({"chapters", "import", target, "-"}, exported.out);
        ASSERT_EQ(imported.status, 0) << imported.err << exported.out;
        EXPECT_EQ(chapters(target), expected);
        ASSERT_EQ(cli({"set", "--clear-chapters", target}).status, 0);
        ASSERT_EQ(cli({"chapters", "import", target, "-", "--format", format}, exported.out).status,
                  0);
        EXPECT_EQ(chapters(target), expected);
    }
}

TEST_F(ChaptersCommand, ExportWritesAFileInTheFormatItsNameSuggests) {
    const std::string episode = copy("m4b-ffmpeg-chapters.m4b");
    ASSERT_EQ(cli({"chapters", "export", episode, "-o", "list.vtt"}).status, 0);
    EXPECT_TRUE(slurp(dir / "list.vtt").starts_with("WEBVTT\n"));
    ASSERT_EQ(cli({"chapters", "export", episode, "-o", "list.json"}).status, 0);
    EXPECT_EQ(Json::parse(slurp(dir / "list.json"))["version"], "1.2.0");
    // ".txt" is chapter text, as in the window; --format still wins.
    ASSERT_EQ(cli({"chapters", "export", episode, "-o", "list.txt"}).status, 0);
    EXPECT_TRUE(slurp(dir / "list.txt").starts_with("00:00:00.000 "));
    // Without --format this name would give lines starting "00:00:00.000 ", as above, so seconds
    // followed by a tab show that the option beat the extension.
    ASSERT_EQ(
        cli({"chapters", "export", episode, "-o", "labels.txt", "--format", "audacity"}).status, 0);
    EXPECT_TRUE(slurp(dir / "labels.txt").starts_with("0.000000\t"));

    // Never over the episode, by any of its names.
    const std::string before = slurp(dir / episode);
    // A hard link is a second name for the same file, with nothing in its path to show it.
    // Comparing paths as text, even after dropping "./", would miss it and the export would
    // overwrite the audio.
    fs::create_hard_link(dir / episode, dir / "link.m4b");
    for (const std::string& name : {episode, "./" + episode, std::string("link.m4b")}) {
        SCOPED_TRACE(name);
        const CliResult over = cli({"chapters", "export", episode, "-o", name, "--format", "cue"});
        EXPECT_EQ(over.status, 1);
        EXPECT_EQ(over.err,
                  name + ": This is the episode the chapters come from; choose another file.\n");
        EXPECT_EQ(slurp(dir / name), before);
    }
}

TEST_F(ChaptersCommand, BadInputIsReportedWithItsLineAndChangesNothing) {
    const std::string episode = copy("mp3-ffmpeg-chapters.mp3");
    const std::string before = slurp(dir / episode);
    // `args` follow "chapters import <episode>". `message` is only the start of standard error, so
    // an empty one accepts any output.
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"-", "--format", "text"},
         "0:00 Intro\n1:7x Oops\n",
         1,
         "-: line 2: the time 1:7x is not h:mm:ss or m:ss\n"},
        {{"-"},
         "WEBVTT\n\n00:00.000 --> 00:01.000\nA\n\n00:01.5 --> 00:02.000\nB\n",
         1,
         "-: line 6: the time 00:01.5 is not hh:mm:ss.ttt or mm:ss.ttt\n"},
        {{"-"}, "{\"chapters\": [", 1, "-: line 1: not valid JSON: it ends too early\n"},
        // Detected as a description, whose prose is skipped but not a broken time.
        {{"-"},
         "Chapters:\n0:00 Intro\n00:01:7x Broken\n",
         1,
         "-: line 3: the time 00:01:7x is not h:mm:ss or m:ss\n"},
        {{"/dev/zero"},
         "",
         1,
         "/dev/zero: This file is larger than 64 MB, too large for a chapter list.\n"},
        {{"missing.vtt"}, "", 1, "missing.vtt: No such file or directory\n"},
        {{"-", "--format", "nope"}, "", 2, "--format: nope not in"},
        {{"-", "--dry-run"}, webVTTChapters, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = {"chapters", "import", episode};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult result = cli(args, c.input);
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(result.err.starts_with(c.message)) << result.err;
        EXPECT_EQ(slurp(dir / episode), before);
    }
}

TEST_F(ChaptersCommand, DryRunPrintsTheChaptersThatWouldBeWritten) {
    const std::string episode = copy("mp3-ffmpeg-chapters.mp3");
    const CliResult result = cli({"chapters", "import", episode, "-", "--dry-run"},
                                 "0:00 Intro <https://example.com>\n0:01.5 Rest\n");
    ASSERT_EQ(result.status, 0) << result.err;
    // The note on what was read goes to standard error, which keeps standard output to the preview
    // alone.
    EXPECT_EQ(result.err, "-: read 2 chapters in the format text (Chapter text)\n");
    // "3 -> 2" is the count in the file and then in the list. Milliseconds appear only when they
    // aren't zero: 0:01.5 is shown as 0:01.500, but the first start stays 0:00. The link is split
    // from its title.
    EXPECT_EQ(result.out, episode + "\n  chapters: 3 -> 2\n  0:00  Intro  <https://example.com>\n"
                                    "  0:01.500  Rest\n");
}

TEST_F(ChaptersCommand, LinksLeftOutOfAnMP4AreNamed) {
    const std::string episode = copy("m4b-ffmpeg-chapters.m4b");
    // A dropped link is a notice, not a failure: the status stays 0.
    const CliResult result =
        cli({"chapters", "import", episode, "-"}, "0:00 Intro <https://example.com>\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(
        result.err,
        "-: read 1 chapter in the format text (Chapter text)\n" + episode +
            ": MP4 chapters hold links only in the QuickTime chapter track; 1 link is left out.\n");
}

TEST_F(ChaptersCommand, SetReadsEveryChapterFormat) {
    const std::string episode = copy("mp3-kid3.mp3");
    fs::path list = dir / "list.vtt";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the CLI opens it.
    std::ofstream(list) << webVTTChapters;
    const CliResult set = cli({"set", "--chapters", "list.vtt", episode});
    ASSERT_EQ(set.status, 0);
    EXPECT_EQ(set.err, "list.vtt: read 3 chapters in the format webvtt (WebVTT chapters)\n");
    EXPECT_EQ(chapters(episode), expected);

    const std::string before = slurp(dir / episode);
    const CliResult bad = cli({"set", "--chapters", "-", episode}, "FILE \"a\" WAVE\nTRAKC 01\n");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err,
              "vellumark-cli set: --chapters: -: line 2: TRAKC is not a CUE sheet command\n");
    EXPECT_EQ(slurp(dir / episode), before);
}
