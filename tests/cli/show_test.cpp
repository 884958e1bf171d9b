/*
 * Runs the `show` command through runCli and checks its exit status, standard output and standard
 * error. The JSON test passes the sample files in one call and compares each array element with
 * expectedValues for the same position, so the order of names must match the order of the output.
 * ShowErrors adds a temporary folder for inputs that cannot be read, and the text tests compare
 * printed lines literally. Status 0 means success, 1 that a file failed, and 2 a mistake on the
 * command line.
 */
#include "cli_runner.h"
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using vellumark::test::CliResult;
using vellumark::test::expectedValues;
using vellumark::test::runCli;
using vellumark::test::slurp;
using vellumark::test::TemporaryFolder;

namespace {

// Every sample file with one of these extensions is compared with its expected values.
const std::set<std::string> comparedExtensions = {".mp3", ".m4a", ".m4b"};

const fs::path fixtures = VELLUMARK_FIXTURES;

// Sorted because directory_iterator gives no fixed order. Subfolders are not entered, and the
// extension match is case-sensitive, so a sample named "x.MP3" would be skipped.
std::vector<std::string> comparedFixtures() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fixtures))
        if (entry.is_regular_file() && comparedExtensions.count(entry.path().extension().string()))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ShowErrors : public ::testing::Test {
protected:
    // Must stay declared before `dir`, which is initialised from it.
    vellumark::test::TemporaryFolder folder;
    const fs::path dir = folder.path();
};

} // namespace

TEST(ShowJson, EverySampleFileGivesItsExpectedValues) {
    const std::vector<std::string> names = comparedFixtures();
    // With no names the call below would be a bare `show --json`, which is a usage mistake, not an
    // empty list.
    ASSERT_FALSE(names.empty());

    const CliResult result = runCli([&] {
        std::vector<std::string> args = {"show", "--json"};
        args.insert(args.end(), names.begin(), names.end());
        return args;
    }());
    ASSERT_EQ(result.status, 0) << result.err;
    const Json output = Json::parse(result.out);
    ASSERT_TRUE(output.is_array());
    // Stops the test on a mismatch, because indexing a const Json array past its end is undefined.
    ASSERT_EQ(output.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // A copy, since the chapter track is erased from it before the comparison.
        Json got = output[i];
        // A file with a chapter track lists its chapters too: ffmpeg wrote the same chapters in
        // both forms. The expected values, taken from ffprobe, do not list the track apart.
        if (got.contains("mp4") && got["mp4"].contains("quickTimeChapters")) {
            // Rebuilt with just `start` and `title`, in that order: ordered_json objects compare
            // as sequences, so key order counts.
            Json both = Json::array();
            for (const Json& chapter : got["tags"]["chapters"])
                both.push_back({{"start", chapter["start"]}, {"title", chapter["title"]}});
            EXPECT_EQ(got["mp4"]["quickTimeChapters"], both);
            got["mp4"].erase("quickTimeChapters");
        }
        EXPECT_EQ(got, expectedValues(names[i]));
    }
}

TEST_F(ShowErrors, UnreadableFilesGiveAnErrorInPlaceAndTheOthersArePrinted) {
    // Given first and last below, to show that failures in between do not stop the run and that a
    // repeated file is printed again.
    const std::string good = fixtures / "mp3-kid3.mp3";
    const std::string missing = (dir / "missing.mp3").string();
    // The upper-case extension checks that the name is recognised as M4A whatever its case.
    const std::string fakeM4A = (dir / "fake.M4A").string();
    std::ofstream(fakeM4A) << "not an mp4 container at all";

    const CliResult result = runCli({"show", "--json", good, missing, fakeM4A, dir.string(), good});
    EXPECT_EQ(result.status, 1);
    const Json output = Json::parse(result.out);
    ASSERT_EQ(output.size(), 5u);

    Json first = expectedValues("mp3-kid3.mp3");
    // The output repeats the path as it was given, while the expected listing holds another form
    // of it.
    first["file"] = good;
    EXPECT_EQ(output[0], first);
    EXPECT_EQ(output[1], Json({{"file", missing}, {"error", "No such file or directory"}}));
    EXPECT_EQ(output[2],
              Json({{"file", fakeM4A},
                    {"error", "This file is named like an M4A but is not an MP4 container."}}));
    EXPECT_EQ(output[3], Json({{"file", dir.string()}, {"error", "Is a directory"}}));
    EXPECT_EQ(output[4], first);
}

TEST(ShowText, ListsLabelledFieldsDurationAndChapters) {
    const CliResult result = runCli({"show", "mp3-ffmpeg-chapters.mp3", "mp3-lame-cbr-noxing.mp3"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Values start at column 18, after the longest label here, "Podcast episode:", and a space.
    // Chapter times show a fraction when there is one: 0:01 but 0:02.500.
    const std::string chaptered = "mp3-ffmpeg-chapters.mp3\n"
                                  "Format:          MP3, ID3v2.4\n"
                                  "Duration:        0:04\n"
                                  "Title:           Chaptered\n"
                                  "Podcast episode: no\n"
                                  "Chapters:        3\n"
                                  "  0:00  Intro\n"
                                  "  0:01  Main\n"
                                  "  0:02.500  Outro\n";
    EXPECT_EQ(result.out.substr(0, chaptered.size()), chaptered);
    // The leading newline makes the match begin a line, so this is the second file's own heading.
    EXPECT_NE(result.out.find("\nmp3-lame-cbr-noxing.mp3\n"), std::string::npos);
    EXPECT_NE(result.out.find("\nPodcast (album): Lame Album\n"), std::string::npos);
}

TEST(ShowText, ReportsFailuresOnStandardError) {
    const CliResult result = runCli({"show", "nowhere.mp3", "mp3-kid3.mp3"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "nowhere.mp3: No such file or directory\n");
    // rfind from position 0 can match at the start alone, so this tests a prefix: the failed file
    // leaves nothing on standard output.
    EXPECT_EQ(result.out.rfind("mp3-kid3.mp3\n", 0), 0u);
}

TEST(ShowUsage, CommandLineMistakesExitWithTwo) {
    // In turn: no file with an option, no file at all, an unknown option, no command, and a
    // misspelt command.
    const std::vector<std::vector<std::string>> cases = {
        {"show", "--json"},       {"show"}, {"show", "--colour", "mp3-kid3.mp3"}, {},
        {"shwo", "mp3-kid3.mp3"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const CliResult result = runCli(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err, "");
    }
}
