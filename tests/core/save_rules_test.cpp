// Who may save a file, and what a save keeps: its permissions, its owner, its other names.
#include "as_user.h"
#include "io/safe_replace.h"
#include "records/save_failure.h"
#include "records/vellumark_error.h"
#include "tagged_file/tagged_file.h"
#include "test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vellumark;
using vellumark::test::fixturePath;
using vellumark::test::otherUser;
using vellumark::test::readFile;
using vellumark::test::runAs;
using vellumark::test::TemporaryFolder;
namespace fs = std::filesystem;

namespace {

// A change an MP3 takes in place, and one an M4A with its movie first can only take written
// anew (a cover too large for the room beside the movie).
struct Episode {
    fs::path path;
    bool rewrites;
};

// The title alone suits the in-place case. For a rewrite it adds a 200,000-byte cover that opens
// with the bytes of a JPEG; the rest is filler, as its size is what matters.
void change(TaggedFile& file, bool rewrites) {
    file.tags.title = "Changed";
    if (rewrites) {
        Bytes cover(200'000, 0x42);
        cover[0] = 0xFF, cover[1] = 0xD8, cover[2] = 0xFF;
        file.tags.artwork = Artwork(cover);
    }
}

// The order is fixed: a later test picks the M4A by its index, 1.
std::vector<Episode> episodesIn(const TemporaryFolder& folder) {
    const std::vector<Episode> episodes = {{folder / "ep.mp3", false}, {folder / "ep.m4a", true}};
    fs::copy_file(fixturePath("mp3-ffmpeg-v23-basic.mp3"), episodes[0].path);
    fs::copy_file(fixturePath("m4a-ffmpeg-faststart.m4a"), episodes[1].path);
    return episodes;
}

// The save's error text, or "" when it saved.
std::string saveError(const Episode& episode) {
    // Opening is inside the try too, so a file refused at opening and one refused at saving are
    // reported alike.
    try {
        TaggedFile file = TaggedFile::open(episode.path);
        change(file, episode.rewrites);
        file.save(episode.path);
        return "";
    } catch (const std::exception& error) {
        return error.what();
    }
}

// The temporaries of a save have names that start with a dot, so a hidden file left here means
// that a save did not clean up.
bool hasHiddenFiles(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".")) return true;
    return false;
}

} // namespace

TEST(SaveRules, AReadOnlyFileIsRefusedAlikeInPlaceOrWrittenAnew) {
    // Root is not held back by permission bits, so the save must run as another user, and only
    // root can hand files over and switch users.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to try it as a user root is not";
    TemporaryFolder folder;
    // As owner of the folder, this user could rename a new file over a read-only one. The refusal
    // therefore has to come from the permissions of the file itself.
    ASSERT_EQ(::chown(folder.path().c_str(), otherUser, otherUser), 0);
    for (const Episode& episode : episodesIn(folder)) {
        SCOPED_TRACE(episode.path.filename().string());
        ASSERT_EQ(::chown(episode.path.c_str(), otherUser, otherUser), 0);
        fs::permissions(episode.path,
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        const Bytes before = readFile(episode.path);
        const std::string expected =
            "Could not open " + episode.path.string() + ": Permission denied";
        // The outcome crosses back as a number, 0 when the text matches. Both episodes expect the
        // same message, whichever way they would be saved.
        EXPECT_EQ(runAs(otherUser, [&] { return saveError(episode) == expected ? 0 : 1; }), 0);
        EXPECT_EQ(readFile(episode.path), before);
    }
}

TEST(SaveRules, ASaveByAUserWhoDoesNotOwnTheFileKeepsItsOwnerOrIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to try it as a user root is not";
    TemporaryFolder folder;
    // Lets the other user create files here, so the rewrite gets as far as making its new copy.
    fs::permissions(folder.path(), fs::perms::all);
    for (const Episode& episode : episodesIn(folder)) {
        SCOPED_TRACE(episode.path.filename().string());
        // Leaves mode 0666: anyone may write, while root, who made the file, stays its owner.
        fs::permissions(episode.path, fs::perms::all & ~fs::perms::owner_exec &
                                          ~fs::perms::group_exec & ~fs::perms::others_exec);
        const Bytes before = readFile(episode.path);
        // Writing in place does not touch the owner, so the MP3 saves. A new copy of the M4A would
        // belong to the other user, who may not give it to root, so that save is refused.
        const std::string expected = episode.rewrites
                                         ? "Could not keep the owner of " + episode.path.string() +
                                               " on its new copy: Operation not permitted"
                                         : "";
        EXPECT_EQ(runAs(otherUser, [&] { return saveError(episode) == expected ? 0 : 1; }), 0);
        struct stat status {};
        ASSERT_EQ(::stat(episode.path.c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, 0u) << "the owner stays";
        // Only the refused save must leave the bytes alone; the MP3 has a new title by now.
        if (episode.rewrites) {
            EXPECT_EQ(readFile(episode.path), before);
        }
        // Holds after the refusal too: the copy that could not keep its owner must be removed.
        EXPECT_FALSE(hasHiddenFiles(folder.path()));
    }
}

TEST(SaveRules, AFileWithOtherNamesKeepsThemOrIsRefused) {
    TemporaryFolder folder;
    for (const Episode& episode : episodesIn(folder)) {
        SCOPED_TRACE(episode.path.filename().string());
        const fs::path other = folder / ("other-name-" + episode.path.filename().string());
        // Both names now lead to one inode. Renaming a new file over one of them would leave the
        // other with the old content.
        fs::create_hard_link(episode.path, other);
        const Bytes before = readFile(episode.path);
        const std::string error = saveError(episode);
        if (episode.rewrites) {
            EXPECT_EQ(error, "This file has more than one name (hard links), and this change must "
                             "write it anew, which would part them. Nothing was saved.");
            EXPECT_EQ(readFile(episode.path), before);
        } else {
            EXPECT_EQ(error, "");
            EXPECT_NE(readFile(episode.path), before);
        }
        EXPECT_EQ(readFile(other), readFile(episode.path)) << "one file under two names";
        // A count of 2 shows that the names still share one file; equal bytes alone could also
        // come from two copies.
        EXPECT_EQ(fs::hard_link_count(episode.path), 2u);
    }
}

TEST(SaveRules, AWrittenAnewSaveRemovesTheTemporariesOfKilledSavesOnly) {
    TemporaryFolder folder;
    // The M4A, since only a save that writes anew is under test here.
    const Episode episode = episodesIn(folder)[1];
    // Builds a name of the form .ep.m4a.tagging- followed by a UUID; with 'a' that is
    // aaaaaaaa-1111-4111-8111-aaaaaaaaaaaa.
    const auto temporary = [&](char digit) {
        const fs::path path = folder / (".ep.m4a.tagging-" + std::string(8, digit) +
                                        "-1111-4111-8111-" + std::string(12, digit));
        test::writeFile(path, Bytes(1000, 0));
        return path;
    };
    const fs::path stale = temporary('a'), live = temporary('b');
    // Shares the prefix but has no UUID after it, so the clean-up must not match it.
    const fs::path unrelated = folder / ".ep.m4a.tagging-notes";
    test::writeFile(unrelated, Bytes(10, 0));
    const int holder = ::open(live.c_str(), O_RDONLY);
    // A flock lock belongs to the open file, not to the process, so the save meets it as a
    // conflict even though it runs in this same process. The lock has to be held until the checks
    // are done.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    EXPECT_EQ(saveError(episode), "");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(live)) << "a save in progress holds it";
    EXPECT_TRUE(fs::exists(unrelated));
    ::close(holder);
}

TEST(SaveRules, AnOutputPathThatIsALinkIsReplacedNotFollowed) {
    TemporaryFolder folder;
    const fs::path victim = folder / "victim";
    test::writeFile(victim, Bytes{'k', 'e', 'e', 'p'});
    fs::create_symlink(victim, folder / "out.json");
    // With replaceLink the rename falls on the link itself: out.json becomes a plain file with the
    // new bytes, and the file it pointed to keeps its own.
    replaceFile(
        folder / "out.json", [](int fd) { ASSERT_EQ(::write(fd, "new", 3), 3); },
        AtLink::replaceLink);
    EXPECT_FALSE(fs::is_symlink(folder / "out.json"));
    EXPECT_EQ(readFile(folder / "out.json"), (Bytes{'n', 'e', 'w'}));
    EXPECT_EQ(readFile(victim), (Bytes{'k', 'e', 'e', 'p'}));
}

// /dev/null, /dev/stdout or a FIFO named as an output is written into; a rename over it would
// leave a plain file in its place (for root, even in place of /dev/null). A FIFO stands for all
// of them here, named directly and through a link as /dev/stdout is.
TEST(SaveRules, AnOutputThatIsAPipeIsWrittenIntoNotReplaced) {
    TemporaryFolder folder;
    const fs::path fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, folder / "stdout");
    // The second round goes through the link, so the pipe must be recognised behind it even though
    // replaceLink would replace a link to a plain file.
    for (const fs::path& named : {fifo, folder / "stdout"}) {
        // The reading end is open first, so the writer's open does not wait for a reader.
        const int reading = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reading, 0);
        // Five bytes fit in the pipe's buffer, so the write finishes before anything is read and
        // one thread can do both.
        replaceFile(
            named, [](int fd) { ASSERT_EQ(::write(fd, "peaks", 5), 5); }, AtLink::replaceLink);
        char buffer[16] = {};
        const ssize_t got = ::read(reading, buffer, sizeof buffer);
        ::close(reading);
        // A failed read returns -1, which is raised to 0 so that the check fails on an empty
        // string instead of building one of enormous length.
        EXPECT_EQ(std::string(buffer, std::size_t(std::max<ssize_t>(got, 0))), "peaks") << named;
        // Correct bytes are not enough: the pipe and the link must both still be there, or the
        // next writer would find a plain file.
        EXPECT_TRUE(fs::is_fifo(fifo)) << named;
        EXPECT_TRUE(fs::is_symlink(folder / "stdout")) << named;
    }
}
