// What a recovery does with whatever lies under a journal's name: only a journal that is
// provably ours, and that describes a save the file could have been through, is ever applied.
#include "interrupted_save.h"
#include "io/journal.h"
#include "tagged_file/tagged_file.h"
#include "test_support.h"

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vellumark;
using vellumark::test::applyChanges;
using vellumark::test::fixturePath;
using vellumark::test::PlannedSave;
using vellumark::test::plantJournal;
using vellumark::test::readFile;
using vellumark::test::TemporaryFolder;
using vellumark::test::writeFile;
namespace fs = std::filesystem;

namespace {

// An M4B half-way through an in-place title change, and what that save planned.
struct HalfSaved {
    // The order of members matters: path is built from folder, so folder has to be declared first.
    TemporaryFolder folder;
    fs::path path = folder / "ep.m4b";
    PlannedSave planned;

    HalfSaved() {
        fs::copy_file(fixturePath("m4b-ffmpeg-chapters.m4b"), path);
        planned = test::planSave(path, [](Tags& tags) {
            tags.title = "A new title";
            tags.chapters.clear();
        });
        // One change of at least two leaves the file between its old and new bytes, so applying
        // the journal by mistake would show as a change.
        applyChanges(path, planned.edit, 1);
    }
    fs::path journal() const { return journalPathFor(path); }
};

std::vector<std::string> notesOfOpening(const fs::path& path) {
    std::vector<std::string> notes;
    TaggedFile::open(path, ReadFor::keeping, nullptr,
                     [&](const std::string& note) { notes.push_back(note); });
    return notes;
}

} // namespace

TEST(JournalTrust, WhatIsNotProvablyOursIsLeftAloneAndChangesNoByte) {
    struct Case {
        const char* name;
        std::function<void(const HalfSaved&)> plant;
    };
    // The mode is captured by value since the returned function runs after this call has ended. It
    // is set after planting, so the content is genuine and only the permissions are wrong.
    const auto journalWith = [](mode_t mode) {
        return [mode](const HalfSaved& saved) {
            plantJournal(saved.path, saved.planned.journal.encoded());
            ::chmod(saved.journal().c_str(), mode);
        };
    };
    // Wherever a case uses a record, it is the genuine one for this file, so a recovery that
    // looked only at its content would undo the save. Only the kind of file, its mode, its number
    // of names or its size gives it away.
    const std::vector<Case> cases = {
        {"a pipe", [](const HalfSaved& s) { ASSERT_EQ(::mkfifo(s.journal().c_str(), 0600), 0); }},
        {"a folder", [](const HalfSaved& s) { fs::create_directory(s.journal()); }},
        {"a link to a real journal",
         [](const HalfSaved& s) {
             writeFile(s.folder / "elsewhere", s.planned.journal.encoded());
             ::chmod((s.folder / "elsewhere").c_str(), 0600);
             fs::create_symlink(s.folder / "elsewhere", s.journal());
         }},
        {"a journal others may read", journalWith(0644)},
        {"a journal others may write", journalWith(0622)},
        {"a journal with a second name",
         [](const HalfSaved& s) {
             plantJournal(s.path, s.planned.journal.encoded());
             fs::create_hard_link(s.journal(), s.folder / "second-name");
         }},
        {"a sparse journal far larger than the file",
         [](const HalfSaved& s) {
             plantJournal(s.path, s.planned.journal.encoded());
             // Lengthening adds zeros up to 3 GiB without filling the disk, so the size has to be
             // checked before the content is read.
             fs::resize_file(s.journal(), std::uint64_t{3} << 30);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HalfSaved saved;
        c.plant(saved);
        const Bytes before = readFile(saved.path);
        // Opening a pipe for reading normally waits for a writer, and reading 3 GiB takes long;
        // the time limit is there to show that neither happens.
        const auto start = std::chrono::steady_clock::now();

        EXPECT_EQ(notesOfOpening(saved.path),
                  std::vector<std::string>{"A file named .ep.m4b.tagging-journal beside ep.m4b is "
                                           "not Vellumark's journal and was ignored."});
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(readFile(saved.path), before);
        // lstat looks at the name itself, so a link counts as still there whatever it points to.
        struct stat left {};
        EXPECT_EQ(::lstat(saved.journal().c_str(), &left), 0) << "left where it was";
    }
}

TEST(JournalTrust, AJournalOwnedByAnotherUserIsIgnored) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
    HalfSaved saved;
    plantJournal(saved.path, saved.planned.journal.encoded());
    // Any id but root's would do, as the test runs as root.
    ASSERT_EQ(::chown(saved.journal().c_str(), 65534, 65534), 0);
    const Bytes before = readFile(saved.path);
    EXPECT_EQ(recoverInterruptedSave(saved.path), Recovery::ignored);
    EXPECT_EQ(readFile(saved.path), before);
}

// Ours by every outward sign, but describing a save this file cannot have been through: it is
// removed and nothing is written back, whatever its ranges and sizes claim.
TEST(JournalTrust, AJournalThatDoesNotFitTheFileIsRemovedAndNothingIsUndone) {
    struct Case {
        const char* name;
        std::function<void(Journal&, std::uint64_t size)> alter;
    };
    // Each altered journal is encoded again, so it is whole and is refused for what it claims.
    // Cutting 4096 bytes, for example, needs those bytes in the ranges, or an undo could not bring
    // them back.
    const std::vector<Case> cases = {
        {"grows the file to a size it never had",
         [](Journal& j, std::uint64_t) { j.oldSize = std::uint64_t{1} << 40; }},
        {"cuts the file short without its cut bytes",
         [](Journal& j, std::uint64_t size) { j.oldSize = j.newSize = size, j.newSize -= 4096; }},
        {"a range past the new end",
         [](Journal& j, std::uint64_t) { j.ranges.front().offset = j.newSize; }},
        {"old bytes that do not match the range",
         [](Journal& j, std::uint64_t) { j.ranges.front().oldBytes.push_back(0); }},
        {"ranges out of order",
         [](Journal& j, std::uint64_t) { std::swap(j.ranges.front(), j.ranges.back()); }},
        {"20,000 ranges over the whole file",
         [](Journal& j, std::uint64_t size) {
             // Each range claims the whole file. For a file of 100 KB that makes 2 GB to check, so
             // the ranges have to be refused before their bytes are gone through.
             j.ranges.assign(20'000, {0, {}, size, 0});
         }},
        {"a file size no save of it could leave",
         [](Journal& j, std::uint64_t) { j.newSize = j.oldSize = j.oldSize + 10; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HalfSaved saved;
        // Swapping the first and last range changes nothing when there is only one.
        ASSERT_GE(saved.planned.journal.ranges.size(), 2u);
        Journal crafted = saved.planned.journal;
        c.alter(crafted, saved.planned.before.size());
        plantJournal(saved.path, crafted.encoded());
        const Bytes before = readFile(saved.path);

        EXPECT_EQ(notesOfOpening(saved.path),
                  std::vector<std::string>{recoveryNote(Recovery::discarded, saved.path)});
        EXPECT_EQ(readFile(saved.path), before);
        EXPECT_FALSE(fs::exists(saved.journal()));
    }
    EXPECT_EQ(recoveryNote(Recovery::discarded, "ep.m4b"),
              "the journal of an interrupted save was broken and has been removed; nothing was "
              "undone.");
}

TEST(JournalTrust, JunkUnderTheNameIsRemovedWithoutClaimingAnUndo) {
    HalfSaved saved;
    // Planted like the genuine journals, so it passes the outward checks and fails only on its
    // content. That is why it is discarded and not ignored: an ignored file would stay.
    plantJournal(saved.path, Bytes(5000, 'x'));
    const Bytes before = readFile(saved.path);
    EXPECT_EQ(recoverInterruptedSave(saved.path), Recovery::discarded);
    EXPECT_EQ(readFile(saved.path), before);
    EXPECT_FALSE(fs::exists(saved.journal()));
}

TEST(JournalTrust, TheJournalASaveWritesIsOursWhateverTheUmask) {
    TemporaryFolder folder;
    const fs::path path = folder / "ep.m4b";
    fs::copy_file(fixturePath("m4b-ffmpeg-chapters.m4b"), path);
    const PlannedSave planned = test::planSave(path, [](Tags& tags) { tags.title = "T"; });
    // Unless the mode is set explicitly, 0600 under this mask becomes 0400 and the check below
    // fails. The mask belongs to the whole process, so it is put back straight after the write.
    const mode_t mask = ::umask(0277);
    writeJournal(journalPathFor(path), planned.journal);
    ::umask(mask);
    struct stat status {};
    ASSERT_EQ(::stat(journalPathFor(path).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // No change was applied, but a journal without a finished save still counts as undone; ignored
    // would mean that its outward signs were refused.
    EXPECT_EQ(recoverInterruptedSave(path), Recovery::undone);
}
