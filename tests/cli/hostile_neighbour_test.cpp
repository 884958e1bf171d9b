// The command line beside what another user or program leaves by the audio, or does to it
// meanwhile: nothing hangs, nothing is undone that was not ours, no signal stops it.
#include "cli_runner.h"
#include "file_cutter.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vellumark;
using namespace vellumark::test;
namespace fs = std::filesystem;

namespace {

int count(const std::string& text, const std::string& part) {
    int found = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
}

} // namespace

TEST(HostileNeighbour, APipeUnderTheJournalsNameHangsNothingAndIsToldOnce) {
    TemporaryFolder folder;
    fs::copy_file(fixturePath("mp3-ffmpeg-v23-basic.mp3"), folder / "ep.mp3");
    ASSERT_EQ(::mkfifo((folder / ".ep.mp3.tagging-journal").c_str(), 0666), 0);
    const std::string note =
        "ep.mp3: A file named .ep.mp3.tagging-journal beside ep.mp3 is not Vellumark's journal "
        "and was ignored.";

    const CliResult shown = runCli({"show", "ep.mp3"}, folder.path());
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(count(shown.err, note), 1) << shown.err;

    const CliResult set = runCli({"set", "--set", "title=Mine", "ep.mp3"}, folder.path());
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(count(set.err, note), 1) << set.err;
    EXPECT_NE(runCli({"show", "ep.mp3"}, folder.path()).out.find("Mine"), std::string::npos);
}

// Another program rewriting the episode while the command reads or saves it, cutting it short at
// random moments: each run ends with an exit status, never with a signal.
TEST(HostileNeighbour, AFileCutShortAtRandomMomentsNeverStopsTheCommandWithASignal) {
    TemporaryFolder folder;
    const fs::path path = folder / "ep.m4b";
    fs::copy_file(fixturePath("m4b-ffmpeg-chapters.m4b"), path);
    // A cover of 2 MB, so reading maps part of the file as well as saving does.
    Bytes cover(2'000'000, 0x42);
    cover[0] = 0xFF, cover[1] = 0xD8, cover[2] = 0xFF;
    writeFile(folder / "cover.jpg", cover);
    ASSERT_EQ(runCli({"set", "--cover", "cover.jpg", "ep.m4b"}, folder.path()).status, 0);
    const Bytes original = readFile(path);

    const FileCutter cutter(path, original, 11);
    for (int round = 0; round < 40; ++round) {
        const CliResult shown = runCli({"show", "--json", "ep.m4b"}, folder.path());
        EXPECT_NE(shown.status, -1) << "show stopped by a signal: " << shown.err;
        const CliResult set = runCli(
            {"set", "--set", "title=Round " + std::to_string(round), "ep.m4b"}, folder.path());
        EXPECT_NE(set.status, -1) << "set stopped by a signal: " << set.err;
    }
}

// An output path planted as a link in a shared folder: the link is replaced, what it points to
// is left alone.
TEST(HostileNeighbour, OutputsReplaceALinkAtTheirPathInsteadOfFollowingIt) {
    TemporaryFolder folder;
    fs::copy_file(fixturePath("mp3-ffmpeg-chapters.mp3"), folder / "ep.mp3");
    writeFile(folder / "victim", Bytes{'k', 'e', 'e', 'p'});
    const std::vector<std::vector<std::string>> commands = {
        {"chapters", "export", "ep.mp3", "-o", "out.json"},
        {"template", "new", "--from", "ep.mp3", "-o", "out.json"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command[0]);
        fs::remove(folder / "out.json");
        fs::create_symlink(folder / "victim", folder / "out.json");
        const CliResult result = runCli(command, folder.path());
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_FALSE(fs::is_symlink(folder / "out.json"));
        EXPECT_GT(fs::file_size(folder / "out.json"), 4u);
        EXPECT_EQ(readFile(folder / "victim"), (Bytes{'k', 'e', 'e', 'p'}));
    }
}
