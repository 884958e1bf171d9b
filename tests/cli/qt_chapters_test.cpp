// `set --qt-chapters` writes the chapters as a QuickTime chapter track too, and `show --json`
// lists that track's chapters beside the others.
#include "cli_runner.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using vellumark::test::CliResult;
using vellumark::test::runCli;
using vellumark::test::slurp;
using vellumark::test::TemporaryFolder;

namespace {

// Each test runs on a fresh temporary folder. Sample names double as command arguments, because
// the command runs inside that folder.
class QuickTimeChaptersOption : public ::testing::Test {
protected:
    TemporaryFolder folder;
    // Built from `folder`, so it has to stay declared after it: members are initialised in
    // declaration order.
    const fs::path dir = folder.path();

    // Returns the bare name because the command prints a file as it was given, and the tests
    // compare that output whole. A second copy of the same name in one test would throw, since the
    // target exists.
    std::string copy(const std::string& name) {
        fs::copy_file(fs::path(VELLUMARK_FIXTURES) / name, dir / name);
        return name;
    }

    // `show --json` prints an array with an entry per file, so a single file is entry 0. The
    // status check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value.
    Json mp4Of(const std::string& file) {
        const CliResult result = runCli({"show", "--json", file}, dir);
        EXPECT_EQ(result.status, 0) << result.err;
        return Json::parse(result.out)[0]["mp4"];
    }
};

// Starts are in milliseconds: 800 comes back in the dry run below as 0:00.800.
const std::string chapters =
    R"([{"start": 0, "title": "Intro ✓"}, {"start": 800, "title": "Rest"}])";

} // namespace

TEST_F(QuickTimeChaptersOption, WritesTheTrackThatShowLists) {
    const std::string m4a = copy("m4a-ffmpeg-faststart.m4a");
    EXPECT_FALSE(mp4Of(m4a).contains("quickTimeChapters"));

    // The default leaves the file without a track.
    CliResult result = runCli({"set", "--chapters", "-", m4a}, dir, chapters);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(mp4Of(m4a).contains("quickTimeChapters"));

    // No --chapters here: the track is built from the chapters the previous run saved in the file.
    result = runCli({"set", "--dry-run", "--qt-chapters", m4a}, dir);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, m4a + "\n  QuickTime chapter track: none -> 0:00 \"Intro ✓\", "
                                "0:00.800 \"Rest\"\n");

    result = runCli({"set", "--qt-chapters", m4a}, dir);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(
        mp4Of(m4a)["quickTimeChapters"],
        Json::parse(R"([{"start": 0, "title": "Intro ✓"}, {"start": 800, "title": "Rest"}])"));

    // Off means off: the track goes, the chapters stay in the Nero list.
    result = runCli({"set", "--dry-run", "--no-qt-chapters", m4a}, dir);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, m4a + "\n  QuickTime chapter track: 0:00 \"Intro ✓\", "
                                "0:00.800 \"Rest\" -> removed\n");
    result = runCli({"set", "--no-qt-chapters", m4a}, dir);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(mp4Of(m4a).contains("quickTimeChapters"));
    // The track and the chapter list are separate: removing the first must leave both entries of
    // the second.
    const CliResult shown = runCli({"show", "--json", m4a}, dir);
    EXPECT_EQ(Json::parse(shown.out)[0]["tags"]["chapters"].size(), 2u);
    // Puts the track back, so that the next step has one to remove.
    ASSERT_EQ(runCli({"set", "--qt-chapters", m4a}, dir).status, 0);

    // Clearing the chapters with the option on removes the track.
    result = runCli({"set", "--clear-chapters", "--qt-chapters", m4a}, dir);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(mp4Of(m4a).contains("quickTimeChapters"));
}

// The MP4 file is named first and could take either option, so its unchanged bytes show that the
// whole file list is checked before the first save.
TEST_F(QuickTimeChaptersOption, IsAUsageErrorForMP3FilesAndNothingIsWritten) {
    const std::string m4a = copy("m4a-ffmpeg-faststart.m4a");
    const std::string mp3 = copy("mp3-kid3.mp3");
    const std::string m4aBefore = slurp(dir / m4a), mp3Before = slurp(dir / mp3);
    for (const char* option : {"--qt-chapters", "--no-qt-chapters"}) {
        const CliResult result = runCli({"set", "--set", "title=x", option, m4a, mp3}, dir);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.err, "vellumark-cli set: --qt-chapters and --no-qt-chapters apply to MP4 "
                              "files only; mp3-kid3.mp3 is an MP3 file\n");
    }
    EXPECT_EQ(slurp(dir / m4a), m4aBefore);
    EXPECT_EQ(slurp(dir / mp3), mp3Before);
    // Run on the MP4 file alone, so the refusal comes from the two options excluding each other
    // and not from the MP3 rule.
    EXPECT_NE(runCli({"set", "--qt-chapters", "--no-qt-chapters", m4a}, dir).status, 0);
}
