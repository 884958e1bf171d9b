/*
 * Tests saving from the bottom up: first the list of pieces that describes a new file as literal
 * bytes plus ranges of the old one, then the swap of a finished temporary file for its target,
 * then whole saves of MP3 files built here. The usual save test writes known bytes, reads them
 * into a record, changes the title, saves, and compares what is on disk. The title's length
 * against the tag region picks the path: a short one is patched in place, a long one goes through
 * a temporary file. A save that fails must leave the target's bytes alone and no temporary file
 * behind.
 */
#include "id3/id3.h"
#include "id3_builder.h"
#include "io/file_pieces.h"
#include "io/safe_replace.h"
#include "records/vellumark_error.h"
#include "tagged_file/tagged_file.h"
#include "test_support.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

using namespace vellumark;
using vellumark::test::bytesOf;
using vellumark::test::concat;
using vellumark::test::readFile;
using vellumark::test::TemporaryFolder;
using vellumark::test::writeFile;
namespace fs = std::filesystem;

namespace {

// Names in `folder` that look like our temporary files.
std::vector<std::string> leftovers(const fs::path& folder) {
    // Looks at the folder itself and not into subfolders, so a test with two folders has to ask
    // about both.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().find(".tagging-") != std::string::npos)
            names.push_back(entry.path().filename().string());
    return names;
}

// Repeatable noise: the generator starts from a fixed state and wraps at 32 bits, so the same size
// gives the same bytes. The size must be at least 1, as the first byte is set unconditionally.
Bytes audioBytes(std::size_t size) {
    Bytes audio(size);
    std::uint32_t state = 12345;
    for (auto& byte : audio) {
        state = state * 1103515245 + 12345;
        // The low bits of such a generator repeat after short periods, so the byte comes from bits
        // 16 to 23.
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    audio[0] = 0xFF; // no accidental "TAG" or "ID3" at the places that matter
    return audio;
}

// A version 2.3 tag holding a title, padded to `region` bytes, then audio, then an optional
// ID3v1 trailer.
Bytes mp3Bytes(std::size_t region, bool trailer = false, std::size_t audioSize = 20000) {
    // The tag header is 10 bytes and its size field leaves them out, hence region - 10. The
    // frame's size of 4 is one encoding byte plus "Old". Header and frame take 10 + 4 + 7 + 3 = 24
    // bytes, so `region` must be at least 24 or the resize below would cut the frame.
    Bytes tag = concat({bytesOf("ID3"),
                        {3, 0, 0},
                        test::id3::syncsafe(region - 10),
                        bytesOf("TIT2"),
                        {0, 0, 0, 4, 0, 0, 0},
                        bytesOf("Old")});
    tag.resize(region, 0);
    Bytes file = concat({tag, audioBytes(audioSize)});
    if (trailer) file = concat({file, bytesOf("TAG"), Bytes(125, 0)});
    return file;
}

TaggedFile readBack(const fs::path& path) {
    return TaggedFile::read(readFile(path), path.filename().string());
}

// Tells an in-place write from a replacement: writing into a file keeps its inode, renaming
// another file over it brings a new one. EXPECT is used because the ASSERT macros need a function
// returning void.
ino_t inodeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_ino;
}

// Runs `body` in a child process and returns its exit status (or 128 + signal).
int inChild(const std::function<int()>& body) {
    // The child works on a copy of the test's memory, so neither its changes nor the gtest
    // failures it records reach the parent. It leaves through _exit, which runs no destructors or
    // exit handlers belonging to the parent's state.
    const pid_t child = ::fork();
    if (child == 0) {
        // Stays 99 when `body` throws, which keeps an escaped exception apart from the codes a
        // body returns.
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// --- Pieces ---

TEST(FilePieces, JoinsRangesSkipsEmptyPiecesAndFlattens) {
    // The empty piece and the empty range vanish, and {2, 3} followed by {5, 2} becomes {2, 5}.
    // What is left is "new", {2, 5} and {0, 1}: 3 + 5 + 1 = 9 bytes, which flatten to "new" +
    // "23456" + "0".
    FilePieces pieces;
    pieces.add({});
    pieces.add(bytesOf("new"));
    pieces.addRange(2, 3);
    pieces.addRange(5, 2); // continues the previous range
    pieces.addRange(9, 0);
    pieces.addRange(0, 1);
    ASSERT_EQ(pieces.pieces.size(), 3u);
    EXPECT_EQ(std::get<FilePieces::Range>(pieces.pieces[1]), (FilePieces::Range{2, 5}));
    EXPECT_EQ(pieces.size(), 9u);
    EXPECT_EQ(pieces.flatten(bytesOf("0123456789")), bytesOf("new234560"));
    // The range {2, 5} needs bytes up to offset 7 but only 4 exist.
    EXPECT_THROW(pieces.flatten(bytesOf("0123")), std::out_of_range);
}

TEST(FilePieces, StreamsTheSameBytesAsFlattenKernelSideAndInChunks) {
    TemporaryFolder folder;
    const Bytes original = audioBytes(3 * 1024 * 1024 + 17);
    writeFile(folder / "original", original);
    FilePieces pieces;
    pieces.add(bytesOf("head"));
    pieces.addRange(10, original.size() - 20);
    pieces.add(bytesOf("tail"));
    // Goes back to the start after a range near the end, so the copy has to honour the offsets and
    // cannot simply read on from where the source stands.
    pieces.addRange(0, 5);

    // An output opened for appending cannot take a kernel-side copy, so it takes the chunks.
    for (int extraFlags : {0, O_APPEND}) {
        const fs::path out = folder / ("out" + std::to_string(extraFlags));
        const int source = ::open((folder / "original").c_str(), O_RDONLY);
        const int target = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | extraFlags, 0600);
        ASSERT_GE(source, 0);
        ASSERT_GE(target, 0);
        writePieces(target, pieces, source);
        ::close(source);
        ::close(target);
        EXPECT_EQ(readFile(out), pieces.flatten(original)) << extraFlags;
    }
}

TEST(FilePieces, ARangeBeyondTheOriginalMeansTheFileChanged) {
    TemporaryFolder folder;
    writeFile(folder / "original", bytesOf("short"));
    FilePieces pieces;
    // From offset 2 the five-byte file has 3 bytes left, not 100. Output cut short must not pass
    // as success.
    pieces.addRange(2, 100);
    const int source = ::open((folder / "original").c_str(), O_RDONLY);
    const int target = ::open((folder / "out").c_str(), O_WRONLY | O_CREAT, 0600);
    EXPECT_THROW(writePieces(target, pieces, source), VellumarkError);
    ::close(source);
    ::close(target);
}

// --- Safe replacement ---

TEST(SafeReplace, AFailureBeforeTheRenameLeavesTheTargetAndNoTemporaryFile) {
    TemporaryFolder folder;
    writeFile(folder / "a.mp3", bytesOf("old"));
    EXPECT_THROW(replaceFile(folder / "a.mp3",
                             [](int fd) {
                                 // Bytes reach the descriptor before the throw, so the old content
                                 // survives only if they went to a file other than the target.
                                 ASSERT_EQ(::write(fd, "partial", 7), 7);
                                 throw std::runtime_error("stop");
                             }),
                 std::runtime_error);
    EXPECT_EQ(readFile(folder / "a.mp3"), bytesOf("old"));
    EXPECT_TRUE(leftovers(folder.path()).empty());

    // A rename that fails (a folder cannot be replaced by a file) cleans up too.
    fs::create_directory(folder / "dir.mp3");
    EXPECT_THROW(replaceFile(folder / "dir.mp3", [](int fd) { ASSERT_EQ(::write(fd, "x", 1), 1); }),
                 std::system_error);
    EXPECT_TRUE(fs::is_directory(folder / "dir.mp3"));
    EXPECT_TRUE(leftovers(folder.path()).empty());
}

TEST(SafeReplace, TemporaryNameIsHiddenBesideTheTarget) {
    const fs::path temporary = temporaryPathFor("/music/show/ep 1.mp3");
    // A rename cannot cross file systems, so the temporary file has to sit in the target's own
    // folder.
    EXPECT_EQ(temporary.parent_path(), "/music/show");
    const std::string name = temporary.filename().string();
    // The fixed part is 18 characters and the suffix 36, 54 in all. leftovers() finds these files
    // by the ".tagging-" in the middle.
    ASSERT_EQ(name.size(), std::string(".ep 1.mp3.tagging-").size() + 36);
    EXPECT_TRUE(name.starts_with(".ep 1.mp3.tagging-"));
    EXPECT_NE(temporary, temporaryPathFor("/music/show/ep 1.mp3"));
}

// --- Saving ---

TEST(Save, PatchesTheTagRegionInPlace) {
    TemporaryFolder folder;
    const fs::path path = folder / "ep.mp3";
    const Bytes original = mp3Bytes(1024);
    writeFile(path, original);
    const ino_t inode = inodeOf(path);

    TaggedFile file = readBack(path);
    file.tags.title = "New title";
    // Computed from the same record and bytes as the save below, so its head can serve as the
    // expected start of the file.
    const auto patch = ID3::inPlacePatch(file, original);
    ASSERT_TRUE(patch);
    file.save(path);

    const Bytes saved = readFile(path);
    EXPECT_EQ(inodeOf(path), inode);
    // The head must fill the old region exactly: any length other than 1024 would shift the audio
    // and fail the comparison.
    EXPECT_EQ(saved, concat({patch->head, Bytes(original.begin() + 1024, original.end())}));
    EXPECT_TRUE(leftovers(folder.path()).empty());
}

TEST(Save, InPlaceTrailerCases) {
    struct Case {
        bool hasV1;
        std::optional<bool> writeV1; // absent: as the file has it
        std::ptrdiff_t lengthChange;
    };
    // The file is 1024 + 20000 = 21024 bytes without a trailer and 21152 with one, so dropping or
    // adding it moves the size by 128, and replacing it changes nothing.
    for (const Case& c : {Case{true, false, -128}, Case{false, true, 128}, Case{true, true, 0},
                          Case{true, std::nullopt, 0}, Case{false, std::nullopt, 0}}) {
        SCOPED_TRACE(testing::Message() << c.hasV1 << " " << c.writeV1.value_or(c.hasV1));
        TemporaryFolder folder;
        const fs::path path = folder / "ep.mp3";
        const Bytes original = mp3Bytes(1024, c.hasV1);
        writeFile(path, original);
        TaggedFile file = readBack(path);
        ASSERT_EQ(file.id3->hasV1, c.hasV1);
        file.tags.title = "Trailer";
        file.save(path, {.writeV1 = c.writeV1});

        const Bytes saved = readFile(path);
        // Stops here on a wrong size, because the iterator arithmetic below relies on it.
        ASSERT_EQ(static_cast<std::ptrdiff_t>(saved.size()),
                  static_cast<std::ptrdiff_t>(original.size()) + c.lengthChange);
        if (c.writeV1.value_or(c.hasV1)) {
            EXPECT_EQ(Bytes(saved.end() - 128, saved.end()), ID3::v1Tag(file.tags));
        }
        EXPECT_EQ(readBack(path).id3->hasV1, c.writeV1.value_or(c.hasV1));
        // Leaves out the old trailer, which may have been removed or rewritten; the audio ends at
        // 21024 in all five cases.
        const std::size_t audioEnd = original.size() - (c.hasV1 ? 128 : 0);
        EXPECT_TRUE(
            std::equal(original.begin() + 1024, original.begin() + audioEnd, saved.begin() + 1024));
    }
}

TEST(Save, RewritesThroughATemporaryFileKeepingPermissions) {
    TemporaryFolder folder;
    const fs::path path = folder / "ep.mp3";
    const Bytes original = mp3Bytes(64, true);
    writeFile(path, original);
    // An unusual mode, so that a match below comes from carrying it over and not from the default
    // for new files.
    ASSERT_EQ(::chmod(path.c_str(), 0641), 0);
    const bool root = ::geteuid() == 0;
    // Giving a file to another owner needs privilege, so ownership is checked just when the test
    // runs as root.
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 1234, 4321), 0);
    }
    const ino_t inode = inodeOf(path);

    TaggedFile file = readBack(path);
    file.tags.title = std::string(500, 'g'); // does not fit 64 bytes
    file.save(path, {.writeV1 = false});

    EXPECT_EQ(readFile(path), file.write(original, {.writeV1 = false}));
    // A new inode shows that the file was replaced and not written into.
    EXPECT_NE(inodeOf(path), inode);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0641u);
    if (root) {
        EXPECT_EQ(status.st_uid, 1234u);
        EXPECT_EQ(status.st_gid, 4321u);
    }
    EXPECT_TRUE(leftovers(folder.path()).empty());
}

TEST(Save, ASymbolicLinkStaysALinkAndItsTargetGetsTheNewContent) {
    TemporaryFolder folder;
    fs::create_directory(folder / "real");
    fs::create_directory(folder / "links");
    const fs::path real = folder / "real" / "ep.mp3";
    const fs::path link = folder / "links" / "ep.mp3";
    const Bytes original = mp3Bytes(64);
    writeFile(real, original);
    // A relative link resolves against the folder holding the link, not the working directory, so
    // the save has to find the real file from there.
    fs::create_symlink("../real/ep.mp3", link);

    TaggedFile file = readBack(link);
    file.tags.title = std::string(500, 'l');
    file.save(link);

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "../real/ep.mp3");
    EXPECT_EQ(readFile(real), file.write(original));
    EXPECT_TRUE(leftovers(folder / "real").empty());
    EXPECT_TRUE(leftovers(folder / "links").empty());
}

TEST(Save, RefusesAFileThatChangedOnDisk) {
    struct Case {
        const char* name;
        Bytes read, now;
    };
    const Bytes withTrailer = mp3Bytes(1024, true);
    const Bytes withoutTrailer = mp3Bytes(1024, false);
    // The cases change the front and the end of the file separately, so noticing a moved tag
    // region is not enough; a trailer that came or went must be noticed too.
    const std::vector<Case> cases = {
        {"tag region grew", withTrailer, mp3Bytes(2048, true)},
        {"tag removed", withTrailer, Bytes(withTrailer.begin() + 1024, withTrailer.end())},
        {"trailer removed", withTrailer, withoutTrailer},
        {"trailer added", withoutTrailer, withTrailer},
    };
    for (const Case& c : cases) {
        for (std::size_t titleLength : {5, 5000}) { // in place and rewrite
            TemporaryFolder folder;
            const fs::path path = folder / "ep.mp3";
            writeFile(path, c.read);
            TaggedFile file = readBack(path);
            file.tags.title = std::string(titleLength, 't');
            // From here the record describes c.read while the disk holds c.now.
            writeFile(path, c.now);
            try {
                file.save(path);
                ADD_FAILURE() << c.name << ": saved";
            } catch (const VellumarkError& error) {
                EXPECT_EQ(error.message(), "The file changed on disk since it was opened. Open "
                                           "it again before saving.")
                    << c.name;
            }
            // The newer content has to survive, not the content the record was read from.
            EXPECT_EQ(readFile(path), c.now) << c.name;
            EXPECT_TRUE(leftovers(folder.path()).empty());
        }
    }
}

TEST(Save, AFailedRewriteLeavesTheTargetAndNoTemporaryFile) {
    TemporaryFolder folder;
    const fs::path path = folder / "ep.mp3";
    const Bytes original = mp3Bytes(64, false, 200000);
    writeFile(path, original);
    TaggedFile file = readBack(path);
    file.tags.title = std::string(500, 'f');

    // A file size limit makes writing the temporary file fail even for root.
    const int status = inChild([&] {
        // Crossing the limit raises SIGXFSZ, which kills the process by default. With the signal
        // ignored the write fails with EFBIG, and the save gets the chance to throw and clean up.
        std::signal(SIGXFSZ, SIG_IGN);
        // Below the 200000 bytes of audio, so the rewrite cannot finish. The limit holds for the
        // whole process, which is why this runs in a child and not in the test runner.
        const rlimit limit{100000, 100000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
        try {
            file.save(path);
        } catch (const std::system_error& error) {
            // Exit codes: 0 is the expected error, 1 a save that went through, 2 a limit that
            // could not be set, 3 another system error.
            return error.code().value() == EFBIG ? 0 : 3;
        }
        return 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(path), original);
    EXPECT_TRUE(leftovers(folder.path()).empty());
}

TEST(Save, AReadOnlyFolderFailsTheRewriteAndLeavesTheTarget) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TemporaryFolder folder;
    const fs::path path = folder / "ep.mp3";
    const Bytes original = mp3Bytes(64);
    writeFile(path, original);
    TaggedFile file = readBack(path);
    file.tags.title = std::string(500, 'r');
    // Creating a file needs write permission on the folder, so the temporary file cannot be made
    // although the target itself stays writable.
    fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(file.save(path), std::system_error);
    // Restored before the checks, and so that the files in the folder can be deleted again.
    fs::permissions(folder.path(), fs::perms::owner_all);
    EXPECT_EQ(readFile(path), original);
    EXPECT_TRUE(leftovers(folder.path()).empty());
}

TEST(Save, FileSystemErrorsPassThrough) {
    TemporaryFolder folder;
    TaggedFile file = TaggedFile::read(mp3Bytes(64), "ep.mp3");
    EXPECT_THROW(file.save(folder / "missing.mp3"), std::system_error);
    // A regular file used as a folder fails with ENOTDIR, where the missing file above gives
    // ENOENT.
    writeFile(folder / "parent", bytesOf("a file"));
    EXPECT_THROW(file.save(folder / "parent" / "ep.mp3"), std::system_error);
}

TEST(Save, ProgressFollowsARewriteAndCancellingLeavesTheFileAsItWas) {
    TemporaryFolder folder;
    const fs::path path = folder / "ep.mp3";
    // 40 MiB of audio, enough for progress to be reported more than once.
    const Bytes original = mp3Bytes(64, false, 40 << 20);
    writeFile(path, original);
    TaggedFile file = readBack(path);
    file.tags.title = std::string(500, 'f'); // too big for the region: a rewrite

    int reports = 0;
    EXPECT_THROW(file.save(path, {},
                           [&](std::uint64_t written, std::uint64_t total) {
                               EXPECT_LE(written, total);
                               // True for the first report and false for the second, so a count of
                               // 2 shows that no report follows a refusal.
                               return ++reports < 2;
                           }),
                 SaveCancelled);
    EXPECT_EQ(reports, 2);
    EXPECT_EQ(readFile(path), original);
    EXPECT_TRUE(leftovers(folder.path()).empty());

    // Saves the same record again: the cancelled attempt must leave both it and the file usable.
    std::uint64_t last = 0, size = 0;
    file.save(path, {}, [&](std::uint64_t written, std::uint64_t total) {
        EXPECT_GE(written, last);
        last = written;
        size = total;
        return true;
    });
    EXPECT_EQ(last, size);
    EXPECT_EQ(readBack(path).tags.title, file.tags.title);
}
