// A `vellumark-cli set` that dies part-way through a save leaves the complete old file or the
// complete new one, and at most a hidden temporary file beside it.
#include "cli_process.h"
#include "cli_runner.h"
#include "io/mapped_file.h"
#include "tagged_file/tagged_file.h"
#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace vellumark;
using namespace vellumark::test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const fs::path fixtures = VELLUMARK_FIXTURES;

// Everything in `folder` besides `target`, which must be nothing but temporary files of
// `target` (".<name>.tagging-<UUID>").
std::vector<fs::path> traces(const fs::path& folder, const std::string& target) {
    const std::string prefix = "." + target + ".tagging-";
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == target) continue;
        EXPECT_TRUE(name.starts_with(prefix) && name.size() == prefix.size() + 36)
            << "unexpected file " << name;
        found.push_back(entry.path());
    }
    return found;
}

void removeAll(const std::vector<fs::path>& paths) {
    for (const fs::path& path : paths) fs::remove(path);
}

bool sameContent(const fs::path& a, const fs::path& b) {
    if (fs::file_size(a) != fs::file_size(b)) return false;
    const MappedFile first(a), second(b);
    return first.bytes().empty() ||
           std::memcmp(first.bytes().data(), second.bytes().data(), first.bytes().size()) == 0;
}

void copyWritable(const fs::path& from, const fs::path& to) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
}

ino_t inodeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_ino;
}

// The CLI stops itself at `step`, as if killed there.
std::function<void()> faultAt(const std::string& step) {
    return [step] { ::setenv("VELLUMARK_TEST_FAULT", step.c_str(), 1); };
}

class CrashSafety : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(music); }

    // Runs `set` on music/`name`; `prepare` runs in the child before the CLI starts.
    CliEnd set(
        std::vector<std::string> args, const std::string& name,
        const std::function<void()>& prepare = [] {}) {
        args.insert(args.begin(), "set");
        args.push_back(name);
        return runCliPrepared(args, music, folder / "err", prepare);
    }

    TemporaryFolder folder;
    const fs::path music = folder / "music";
};

} // namespace

TEST_F(CrashSafety, AKillAtEveryStepOfARewriteLeavesTheOldOrTheNewFile) {
#ifndef VELLUMARK_FAULT_INJECTION
    GTEST_SKIP() << "built without VELLUMARK_FAULT_INJECTION";
#endif
    struct Step {
        const char* name;
        bool replaced;
    };
    const std::vector<Step> steps = {{"temporary-created", false},
                                     {"piece-written", false},
                                     {"temporary-written", false},
                                     {"temporary-flushed", false},
                                     {"replaced", true}};
    struct Sample {
        std::string fixture;
        std::vector<std::string> args;
    };
    const std::vector<Sample> samples = {
        // A title too long for the tag region forces a new file.
        {"mp3-lame-cbr-noxing.mp3", {"--set", "title=" + std::string(600, 't')}},
        {"m4b-ffmpeg-chapters.m4b", {"--set", "title=New title", "--clear-chapters"}},
    };
    for (const Sample& sample : samples) {
        const std::string name = "ep" + fs::path(sample.fixture).extension().string();
        const fs::path target = music / name;
        const fs::path old = folder / "old", saved = folder / "new";
        copyWritable(fixtures / sample.fixture, old);
        copyWritable(old, target);
        ASSERT_EQ(set(sample.args, name).exitCode, 0);
        fs::rename(target, saved);

        for (const Step& step : steps) {
            SCOPED_TRACE(sample.fixture + " killed at " + step.name);
            copyWritable(old, target);
            const CliEnd end = set(sample.args, name, faultAt(step.name));
            EXPECT_EQ(end.signal, SIGKILL) << end.err;
            EXPECT_TRUE(sameContent(target, step.replaced ? saved : old));
            const std::vector<fs::path> left = traces(music, name);
            ASSERT_EQ(left.size(), step.replaced ? 0u : 1u);
            // Once flushed, the temporary file is the complete new file waiting to be renamed.
            if (step.name == std::string("temporary-flushed")) {
                EXPECT_TRUE(sameContent(left[0], saved));
            }
            removeAll(left);
        }
        fs::remove(target);
    }
}

// The in-place patch is not atomic: a kill between its writes leaves the new tag with the old
// ID3v1 trailer, or a trailer that was to be cut. The file still reads with the new tag and the
// audio untouched, and saving again completes it.
TEST_F(CrashSafety, AKillDuringAnInPlacePatchLeavesAReadableFileTheNextSaveCompletes) {
#ifndef VELLUMARK_FAULT_INJECTION
    GTEST_SKIP() << "built without VELLUMARK_FAULT_INJECTION";
#endif
    struct Case {
        const char* step;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases = {
        {"head-written", {"--set", "title=Short"}},
        {"head-written", {"--set", "title=Short", "--no-v1"}},
        {"trailer-written", {"--set", "title=Short", "--no-v1"}},
    };
    const Bytes old = fixture("mp3-lame-cbr-noxing.mp3");
    const TaggedFile before = TaggedFile::read(old, "ep.mp3");
    ASSERT_TRUE(before.id3 && before.id3->hadV1);
    const auto region = static_cast<std::ptrdiff_t>(before.id3->tagRegion);
    const auto audioEnd = static_cast<std::ptrdiff_t>(old.size()) - 128;
    const fs::path target = music / "ep.mp3";

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("killed at ") + c.step + " with " + c.args.back());
        writeFile(target, old);
        ASSERT_EQ(set(c.args, "ep.mp3").exitCode, 0);
        const Bytes saved = readFile(target);

        writeFile(target, old);
        const ino_t inode = inodeOf(target);
        const CliEnd end = set(c.args, "ep.mp3", faultAt(c.step));
        EXPECT_EQ(end.signal, SIGKILL) << end.err;
        EXPECT_EQ(inodeOf(target), inode);
        EXPECT_TRUE(traces(music, "ep.mp3").empty());

        const Bytes interrupted = readFile(target);
        ASSERT_GE(interrupted.size(), static_cast<std::size_t>(audioEnd));
        EXPECT_TRUE(std::equal(saved.begin(), saved.begin() + region, interrupted.begin()));
        EXPECT_TRUE(
            std::equal(old.begin() + region, old.begin() + audioEnd, interrupted.begin() + region));
        const CliResult shown = runCli({"show", "--json", "ep.mp3"}, music);
        ASSERT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(nlohmann::json::parse(shown.out)[0]["tags"]["title"], "Short");

        ASSERT_EQ(set(c.args, "ep.mp3").exitCode, 0);
        EXPECT_EQ(readFile(target), saved);
    }
}

// SIGKILL at spread, random moments of a rewrite of a large file, to catch any window the named
// steps miss (inside the kernel copy, the flush or the rename).
TEST_F(CrashSafety, RandomKillsDuringALargeRewriteLeaveTheOldOrTheNewFile) {
    // The sample's tag, about 64 MB of its audio repeated, and its ID3v1 trailer.
    const Bytes sample = fixture("mp3-lame-cbr-noxing.mp3");
    const std::size_t region = TaggedFile::read(sample, "ep.mp3").id3->tagRegion;
    const fs::path old = folder / "old.mp3", saved = folder / "new.mp3";
    const fs::path target = music / "ep.mp3";
    {
        std::ofstream out(old, std::ios::binary);
        const auto write = [&](std::size_t from, std::size_t to) {
            out.write(reinterpret_cast<const char*>(sample.data() + from),
                      static_cast<std::streamsize>(to - from));
        };
        write(0, region);
        for (std::size_t written = 0; written < (64u << 20); written += sample.size() - region)
            write(region, sample.size() - 128);
        write(sample.size() - 128, sample.size());
        ASSERT_TRUE(out.good());
    }
    const std::vector<std::string> args = {"set", "--set", "title=" + std::string(600, 't'),
                                           "ep.mp3"};

    // Starts the save; returns when its temporary file appears or the CLI has ended.
    const auto start = [&] {
        auto process = std::make_unique<CliProcess>(args, music, folder / "err");
        while (!process->ended() && traces(music, "ep.mp3").empty())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        return process;
    };

    // An uninterrupted save gives the new file and the length of the window to aim at.
    copyWritable(old, target);
    auto process = start();
    const Clock::time_point opened = Clock::now();
    ASSERT_EQ(process->wait().exitCode, 0);
    const auto window =
        std::max(Clock::now() - opened, Clock::duration(std::chrono::milliseconds(5)));
    fs::rename(target, saved);

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(0.0, 1.0);
    constexpr int kills = 16;
    int keptOld = 0, gotNew = 0;
    bool targetIsOld = false;
    for (int i = 0; i < kills; ++i) {
        if (!targetIsOld) copyWritable(old, target);
        process = start();
        // Spread over the window, a little past it, so the rename and the end are hit too.
        std::this_thread::sleep_for(window * (1.1 * (i + jitter(random)) / kills));
        process->kill();
        const CliEnd end = process->wait();
        EXPECT_TRUE(end.signal == SIGKILL || end.exitCode == 0) << end.err;

        const std::vector<fs::path> left = traces(music, "ep.mp3");
        targetIsOld = sameContent(target, old);
        if (targetIsOld) {
            ++keptOld;
            EXPECT_LE(left.size(), 1u);
        } else {
            ASSERT_TRUE(sameContent(target, saved)) << "kill " << i << " left a damaged file";
            ++gotNew;
            EXPECT_TRUE(left.empty());
        }
        removeAll(left);
    }
    // The kills are aimed at the rewrite, so some of them must have stopped it.
    EXPECT_GT(keptOld, 0) << gotNew << " of " << kills << " saves completed";
}
