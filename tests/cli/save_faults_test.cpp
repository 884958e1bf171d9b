// Saving onto a full disk or into a read-only folder: a clear message, the file as it was, and
// no temporary file left behind.
#include "cli_process.h"
#include "cli_runner.h"
#include "test_support.h"

#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>
#include <vector>

using namespace vellumark;
using namespace vellumark::test;
namespace fs = std::filesystem;

namespace {

const std::string sample = "mp3-lame-cbr-noxing.mp3";
// Too long for the sample's tag region, so saving writes a whole new file.
const std::string longTitle = "title=" + std::string(600, 'n');

// A small tmpfs mounted on a fresh folder, when this process may mount one (as root).
class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes) : options_("size=" + std::to_string(bytes)) {
        mounted_ = ::mount("tmpfs", folder_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                           options_.c_str()) == 0;
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    ~SmallDisk() {
        if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
    }

    bool mounted() const { return mounted_; }
    const fs::path& path() const { return folder_.path(); }

    bool makeReadOnly() {
        return ::mount(nullptr, path().c_str(), nullptr,
                       MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV, options_.c_str()) == 0;
    }

private:
    TemporaryFolder folder_; // unmounted before it is removed
    std::string options_;
    bool mounted_ = false;
};

std::string reason(int error) {
    return std::generic_category().message(error);
}

bool onlyFile(const fs::path& folder, const std::string& name) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names == std::vector<std::string>{name};
}

} // namespace

// With room for the tag but not for a second copy of the file, a rewrite must fail cleanly,
// while an edit that fits the tag region is still saved in place. Without the right to mount a
// small disk, a file size limit makes the same write fail.
TEST(SaveFaults, AFullDiskFailsARewriteClearlyButNotAnInPlaceEdit) {
    SmallDisk disk(256 * 1024);
    TemporaryFolder logs;
    const fs::path dir = disk.mounted() ? disk.path() : logs / "music";
    if (!disk.mounted()) fs::create_directory(dir);
    const fs::path target = dir / "ep.mp3";
    fs::copy_file(fixturePath(sample), target);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    const Bytes old = readFile(target);

    std::function<void()> limit = [] {};
    int expected = ENOSPC;
    if (disk.mounted()) {
        // Fill the disk to leave less free space than the file needs.
        struct statvfs space {};
        ASSERT_EQ(::statvfs(dir.c_str(), &space), 0);
        const std::size_t free = space.f_bavail * space.f_frsize;
        ASSERT_GT(free, old.size() / 2);
        writeFile(dir / "filler", Bytes(free - old.size() / 2, 0));
    } else {
        // The new file is longer than the old one; an in-place edit stays inside it.
        limit = [size = old.size()] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit bytes{size, size};
            ::setrlimit(RLIMIT_FSIZE, &bytes);
        };
        expected = EFBIG;
    }

    const CliEnd rewrite =
        runCliPrepared({"set", "--set", longTitle, "ep.mp3"}, dir, logs / "err", limit);
    EXPECT_EQ(rewrite.exitCode, 1);
    EXPECT_EQ(rewrite.err, "ep.mp3: Could not write a temporary file in " +
                               fs::canonical(dir).string() + ": " + reason(expected) + "\n");
    EXPECT_EQ(readFile(target), old);
    fs::remove(dir / "filler");
    EXPECT_TRUE(onlyFile(dir, "ep.mp3"));

    if (disk.mounted()) writeFile(dir / "filler", Bytes(fs::space(dir).available, 0));
    const CliEnd inPlace =
        runCliPrepared({"set", "--set", "title=Fits", "ep.mp3"}, dir, logs / "err", limit);
    EXPECT_EQ(inPlace.exitCode, 0) << inPlace.err;
    const CliResult shown = runCli({"show", "--json", "ep.mp3"}, dir);
    EXPECT_EQ(nlohmann::json::parse(shown.out)[0]["tags"]["title"], "Fits");
}

// Root writes into a folder without write permission, so a read-only mount stands in for it
// there; other users get a folder without write permission.
TEST(SaveFaults, AReadOnlyFolderFailsTheSaveClearlyAndLeavesTheFile) {
    const bool root = ::geteuid() == 0;
    SmallDisk disk(1024 * 1024);
    TemporaryFolder logs;
    if (root && !disk.mounted()) GTEST_SKIP() << "cannot mount a file system here";
    const fs::path dir = root ? disk.path() : logs / "music";
    if (!root) fs::create_directory(dir);
    const fs::path target = dir / "ep.mp3";
    fs::copy_file(fixturePath(sample), target);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    const Bytes old = readFile(target);
    if (root) {
        ASSERT_TRUE(disk.makeReadOnly());
    } else {
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    }

    const CliResult rewrite = runCli({"set", "--set", longTitle, "ep.mp3"}, dir);
    EXPECT_EQ(rewrite.status, 1);
    // A read-only file system refuses the file itself, before any temporary file.
    EXPECT_EQ(rewrite.err, root ? "ep.mp3: Could not open the file: " + reason(EROFS) + "\n"
                                : "ep.mp3: Could not create a temporary file in " +
                                      fs::canonical(dir).string() + ": " + reason(EACCES) + "\n");
    EXPECT_EQ(readFile(target), old);
    EXPECT_TRUE(onlyFile(dir, "ep.mp3"));

    // A writable file in a folder without write permission still takes an in-place edit; a
    // read-only file system takes nothing.
    const CliResult inPlace = runCli({"set", "--set", "title=Fits", "ep.mp3"}, dir);
    if (root) {
        EXPECT_EQ(inPlace.status, 1);
        EXPECT_EQ(inPlace.err, "ep.mp3: Could not open the file: " + reason(EROFS) + "\n");
        EXPECT_EQ(readFile(target), old);
    } else {
        EXPECT_EQ(inPlace.status, 0) << inPlace.err;
    }
    EXPECT_TRUE(onlyFile(dir, "ep.mp3"));
    if (!root) fs::permissions(dir, fs::perms::owner_all);
}

// An in-place save that fails part-way puts the old bytes back before it reports the failure:
// here the movie atom at the end of the file cannot grow past a file size limit. The file is
// named once, as it was given, with the step that failed.
TEST(SaveFaults, AnInPlaceSaveThatCannotGrowTheFileFailsClearlyAndPutsTheOldBytesBack) {
    TemporaryFolder folder;
    const fs::path target = folder / "ep.m4b";
    fs::copy_file(fixturePath("m4b-ffmpeg-chapters.m4b"), target);
    const Bytes old = readFile(target);
    const auto limit = [size = old.size()] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit bytes{size, size};
        ::setrlimit(RLIMIT_FSIZE, &bytes);
    };

    for (const std::string& name : {std::string("ep.m4b"), target.string()}) {
        SCOPED_TRACE(name);
        const CliEnd end = runCliPrepared({"set", "--set", "title=A title too long to fit", name},
                                          folder.path(), folder / "err", limit);
        fs::remove(folder / "err");
        EXPECT_EQ(end.exitCode, 1);
        EXPECT_EQ(end.err, name + ": Could not write the file: " + reason(EFBIG) + "\n");
        EXPECT_EQ(readFile(target), old);
        EXPECT_TRUE(onlyFile(folder.path(), "ep.m4b"));
    }
}

// With no room for the journal, an MP4 saved in place fails before the file is touched.
TEST(SaveFaults, AFullDiskFailsAnInPlaceMP4SaveBeforeTheFileIsTouched) {
    SmallDisk disk(256 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    const fs::path target = disk.path() / "ep.m4b";
    fs::copy_file(fixturePath("m4b-ffmpeg-chapters.m4b"), target);
    const Bytes old = readFile(target);
    writeFile(disk.path() / "filler", Bytes(fs::space(disk.path()).available, 0));

    const CliResult saved = runCli({"set", "--set", "title=New", "ep.m4b"}, disk.path());
    EXPECT_EQ(saved.status, 1);
    EXPECT_EQ(saved.err, "ep.m4b: Could not write a temporary file in " +
                             fs::canonical(disk.path()).string() + ": " + reason(ENOSPC) + "\n");
    EXPECT_EQ(readFile(target), old);
    fs::remove(disk.path() / "filler");
    EXPECT_TRUE(onlyFile(disk.path(), "ep.m4b"));
}
