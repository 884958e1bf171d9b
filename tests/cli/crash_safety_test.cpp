// A `vellumark-cli set` that dies part-way through a save leaves the complete old file or the
// complete new one (once the next open has settled an in-place save's journal), and at most a
// hidden temporary file beside it.
#include "cli_process.h"
#include "cli_runner.h"
#include "interrupted_save.h"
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
#include <iostream>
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
// `target` (".<name>.tagging-<UUID>") or its journal (".<name>.tagging-journal").
std::vector<fs::path> traces(const fs::path& folder, const std::string& target) {
    const std::string prefix = "." + target + ".tagging-";
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == target) continue;
        EXPECT_TRUE(name.starts_with(prefix) &&
                    (name.size() == prefix.size() + 36 || name == prefix + "journal"))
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

// When to send each of `count` kills to a save that takes `window`: spread over the window and
// a little past it, so its end is hit too, with a random jitter whose seed a failure shows.
class KillMoments {
public:
    static constexpr int count = 16;

    explicit KillMoments(Clock::duration window) : window_(window), random_(seed) {}
    const unsigned seed = std::random_device{}();

    Clock::duration before(int kill) {
        return std::chrono::duration_cast<Clock::duration>(
            window_ * (1.1 * (kill + jitter_(random_)) / count));
    }

private:
    Clock::duration window_;
    std::mt19937 random_;
    std::uniform_real_distribution<double> jitter_{0.0, 1.0};
};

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
        // A title too long for the tag region forces a new file; a movie atom that grows with
        // no room after it moves the media.
        {"mp3-lame-cbr-noxing.mp3", {"--set", "title=" + std::string(600, 't')}},
        {"m4a-ffmpeg-faststart.m4a", {"--set", "title=" + std::string(600, 't')}},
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

namespace {

// What the next open says after a kill at a step of an in-place save, and which file it leaves.
struct InPlaceStep {
    const char* name;
    bool gotNew;      // the save's bytes were all in place
    const char* note; // standard error of that open, after "ep.xxx: "
};

const char* const undone =
    "an interrupted save was undone; the file is as it was before that save.";
const char* const finished =
    "an interrupted save had already finished; the file holds that save's changes.";

const std::vector<InPlaceStep> inPlaceSteps = {{"journal-written", false, undone},
                                               {"region-half-written", false, undone},
                                               {"region-written", true, finished},
                                               {"file-flushed", true, finished},
                                               {"journal-removed", true, nullptr}};

} // namespace

TEST_F(CrashSafety, AKillAtEveryStepOfAnInPlaceSaveLeavesTheOldOrTheNewFileAfterTheNextOpen) {
#ifndef VELLUMARK_FAULT_INJECTION
    GTEST_SKIP() << "built without VELLUMARK_FAULT_INJECTION";
#endif
    struct Sample {
        std::string fixture;
        std::vector<std::string> args;
    };
    const std::vector<Sample> samples = {
        // The tag fits its region; the ID3v1 trailer is cut off.
        {"mp3-lame-cbr-noxing.mp3", {"--set", "title=Short", "--no-v1"}},
        // The movie atom ends the file and grows.
        {"m4b-ffmpeg-chapters.m4b", {"--set", "title=A new and longer title"}},
        // The movie atom ends the file and shrinks.
        {"m4b-ffmpeg-chapters.m4b", {"--clear-chapters"}},
    };
    for (const Sample& sample : samples) {
        const std::string name = "ep" + fs::path(sample.fixture).extension().string();
        const fs::path target = music / name;
        const fs::path old = folder / "old", saved = folder / "new";
        copyWritable(fixtures / sample.fixture, old);
        copyWritable(old, target);
        const ino_t inode = inodeOf(target);
        ASSERT_EQ(set(sample.args, name).exitCode, 0);
        ASSERT_EQ(inodeOf(target), inode) << "saved in place";
        ASSERT_FALSE(sameContent(target, old));
        fs::rename(target, saved);

        for (const InPlaceStep& step : inPlaceSteps) {
            SCOPED_TRACE(sample.fixture + " " + sample.args.back() + " killed at " + step.name);
            copyWritable(old, target);
            const CliEnd end = set(sample.args, name, faultAt(step.name));
            EXPECT_EQ(end.signal, SIGKILL) << end.err;
            EXPECT_EQ(traces(music, name).size(), step.note ? 1u : 0u) << "the journal";

            const CliResult opened = runCli({"show", name}, music);
            EXPECT_EQ(opened.status, 0) << opened.err;
            EXPECT_EQ(opened.err, step.note ? name + ": " + step.note + "\n" : "");
            EXPECT_TRUE(sameContent(target, step.gotNew ? saved : old));
            EXPECT_TRUE(traces(music, name).empty());
            EXPECT_EQ(runCli({"show", name}, music).err, "") << "reported once";
        }
        fs::remove(target);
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

    KillMoments moments(window);
    SCOPED_TRACE("seed " + std::to_string(moments.seed));
    int keptOld = 0, gotNew = 0;
    bool targetIsOld = false;
    for (int i = 0; i < KillMoments::count; ++i) {
        if (!targetIsOld) copyWritable(old, target);
        process = start();
        std::this_thread::sleep_for(moments.before(i));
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
    EXPECT_GT(keptOld, 0) << gotNew << " of " << KillMoments::count << " saves completed";
}

// SIGKILL at random moments of an in-place save of the bench's 10-hour book ($BENCH_DATA,
// /tmp/bench-data by default; bench/make-data makes it): after the next open the file is the old
// or the new one and no journal is left, every time.
TEST_F(CrashSafety, RandomKillsDuringAnInPlaceSaveOfABigBookLeaveTheOldOrTheNewFile) {
    const char* data = std::getenv("BENCH_DATA");
    const fs::path book = fs::path(data ? data : "/tmp/bench-data") / "book10h.m4b";
    if (!fs::exists(book)) GTEST_SKIP() << "no " << book;
    const fs::path old = folder / "old.m4b", saved = folder / "new.m4b";
    const fs::path target = music / "ep.m4b";
    copyWritable(book, old);
    const std::vector<std::string> args = {"set", "--set", "title=A new title", "ep.m4b"};

    // An uninterrupted save gives the new file and the length of the window to aim at.
    copyWritable(old, target);
    const ino_t inode = inodeOf(target);
    const Clock::time_point started = Clock::now();
    ASSERT_EQ(CliProcess(args, music, folder / "err").wait().exitCode, 0);
    const auto window = Clock::now() - started;
    ASSERT_EQ(inodeOf(target), inode) << "saved in place";
    fs::rename(target, saved);

    KillMoments moments(window);
    SCOPED_TRACE("seed " + std::to_string(moments.seed));
    int keptOld = 0, gotNew = 0;
    bool targetIsOld = false;
    for (int i = 0; i < KillMoments::count; ++i) {
        if (!targetIsOld) copyWritable(old, target);
        CliProcess process(args, music, folder / "err");
        std::this_thread::sleep_for(moments.before(i));
        process.kill();
        const CliEnd end = process.wait();
        EXPECT_TRUE(end.signal == SIGKILL || end.exitCode == 0) << end.err;

        const CliResult opened = runCli({"show", "ep.m4b"}, music);
        ASSERT_EQ(opened.status, 0) << opened.err;
        EXPECT_TRUE(traces(music, "ep.m4b").empty()) << "kill " << i;
        targetIsOld = sameContent(target, old);
        if (targetIsOld) {
            ++keptOld;
        } else {
            ASSERT_TRUE(sameContent(target, saved)) << "kill " << i << " left a damaged file";
            ++gotNew;
        }
    }
    std::cout << keptOld << " kills kept the old file, " << gotNew << " found the new one\n";
}

// A journal left by a crash is settled by whichever command opens the file next, which says so
// on standard error, once.
TEST_F(CrashSafety, TheNextCommandUndoesAnInterruptedSaveAndSaysSoOnce) {
    for (const std::string command : {"show", "set"}) {
        SCOPED_TRACE(command);
        const fs::path target = music / "ep.m4b";
        copyWritable(fixtures / "m4b-ffmpeg-chapters.m4b", target);
        const Bytes old = plantInterruptedSave(target);

        const std::vector<std::string> args =
            command == "show" ? std::vector<std::string>{"show", "ep.m4b"}
                              : std::vector<std::string>{"set", "--set", "album=A", "ep.m4b"};
        const CliResult first = runCli(args, music);
        EXPECT_EQ(first.status, 0);
        EXPECT_EQ(first.err, std::string("ep.m4b: ") + undone + "\n");
        EXPECT_TRUE(traces(music, "ep.m4b").empty());
        if (command == "show") {
            EXPECT_EQ(readFile(target), old);
        }
        EXPECT_EQ(runCli(args, music).err, "");
    }
}
