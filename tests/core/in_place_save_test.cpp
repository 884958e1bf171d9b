// Saves that write into the file in place under a journal, and the recovery that settles a
// journal left by a crash.
#include "id3/id3.h"
#include "interrupted_save.h"
#include "io/in_place_write.h"
#include "io/journal.h"
#include "mp4/mp4.h"
#include "records/save_failure.h"
#include "tagged_file/tagged_file.h"
#include "tagged_file/tagged_file_in_place.h"
#include "test_support.h"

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
namespace fs = std::filesystem;

namespace {

// Follows links. If the call fails, the test is marked failed but goes on with a zeroed record.
struct stat statusOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status;
}

// A journal's name starts with a dot, so one left behind shows up here. Subfolders are not
// searched.
std::vector<std::string> hiddenFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".")) names.push_back(entry.path());
    return names;
}

std::uint64_t changedBytes(const InPlaceEdit& edit) {
    std::uint64_t total = 0;
    for (const auto& change : edit.changes) total += change.bytes.size();
    return total;
}

// The new file a save writes: the MP3 patch when there is one, or the whole new file.
Bytes rewriteOrPatch(const TaggedFile& file, ByteView original) {
    if (const auto patch = ID3::inPlacePatch(file, original))
        return patchPieces(*patch, original.size()).flatten(original);
    return file.write(original);
}

} // namespace

TEST(Journal, DecodesWhatItEncodesAndRejectsEveryTornOrAlteredCopy) {
    // The ranges cover three shapes: four old bytes replaced by four, an empty range, and ten old
    // bytes with nothing in their place. The last one starts at 4990 and ends at 5000, as when a
    // file is cut from 5000 to 4990 bytes.
    const Journal journal{7,
                          123456789,
                          5000,
                          4990,
                          {{16, {1, 2, 3, 4}, 4, Checksum::of(Bytes{9, 9, 9, 9})},
                           {4000, {}, 0, Checksum::of({})},
                           {4990, Bytes(10, 0xAB), 0, Checksum::of({})}}};
    const Bytes encoded = journal.encoded();
    EXPECT_EQ(Journal::decode(encoded), journal);

    // Starts at zero, so an empty journal is refused too, and stops before the full length, which
    // does decode.
    for (std::size_t length = 0; length < encoded.size(); ++length)
        EXPECT_FALSE(Journal::decode(ByteView(encoded).first(length))) << "torn at " << length;
    for (std::size_t at = 0; at < encoded.size(); ++at) {
        Bytes altered = encoded;
        // One flipped bit per byte, each time in a fresh copy, so each byte in turn is shown to be
        // covered by the checks in decode.
        altered[at] ^= 0x10;
        EXPECT_FALSE(Journal::decode(altered)) << "byte " << at;
    }
}

// The bytes on disk are exactly what a rewrite would give; only the way there differs.
TEST(InPlaceSave, WritesOnlyTheChangedBytesOfTheSameInodeAndLeavesNoJournal) {
    struct Case {
        const char* fixture;
        std::function<void(Tags&)> change;
        // Tells the two ways of saving apart: writing in place keeps the inode, a newly written
        // file has another one.
        bool inPlace;
    };
    const std::vector<Case> cases = {
        // The movie atom first, shrinking: a free atom takes the room.
        {"m4a-ffmpeg-faststart.m4a", [](Tags& tags) { tags.title.clear(); }, true},
        // Growing with no free atom after it: the media moves, the file is written anew.
        {"m4a-ffmpeg-faststart.m4a", [](Tags& tags) { tags.title += " and more"; }, false},
        // The movie atom last, growing and shrinking at the end of the file.
        {"m4b-ffmpeg-chapters.m4b", [](Tags& tags) { tags.title += " and more"; }, true},
        {"m4b-ffmpeg-chapters.m4b", [](Tags& tags) { tags.chapters.clear(); }, true},
        // An ID3 tag that fits its region; the audio stays.
        {"mp3-lame-cbr-noxing.mp3", [](Tags& tags) { tags.title = "Short"; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        TemporaryFolder folder;
        const fs::path path = folder / fs::path(c.fixture).filename();
        fs::copy_file(fixturePath(c.fixture), path);
        const Bytes original = readFile(path);
        const ino_t inode = statusOf(path).st_ino;

        TaggedFile file = TaggedFile::open(path);
        c.change(file.tags);
        file.save(path);
        EXPECT_EQ(readFile(path), rewriteOrPatch(file, original));
        EXPECT_EQ(statusOf(path).st_ino == inode, c.inPlace);
        EXPECT_TRUE(hiddenFiles(folder.path()).empty());
    }
}

TEST(InPlaceSave, AFreeAtomTakesTheGrowthAndOnlyTheMetadataBytesAreWritten) {
    TemporaryFolder folder;
    const fs::path path = folder / "ep.m4a";
    fs::copy_file(fixturePath("m4a-ffmpeg-faststart.m4a"), path);
    // The first save makes the room for the second: dropping the title shrinks the movie atom, and
    // the free atom behind it takes up the difference.
    TaggedFile shrunk = TaggedFile::open(path);
    shrunk.tags.title.clear();
    shrunk.save(path); // leaves a free atom behind the movie atom

    const Bytes original = readFile(path);
    TaggedFile file = TaggedFile::open(path);
    file.tags.title = "Title";
    // Only plans the edit, so its size can be measured; the save further down works out its own
    // from the same bytes.
    const auto edit = inPlaceEdit(MP4::writePieces(file, original), original);
    ASSERT_TRUE(edit);
    // An unchanged length means the free atom gave up as much as the title item took, so the media
    // behind it did not move.
    EXPECT_EQ(edit->newSize, original.size());
    // Size fields, the new item and the free atom's header, not the 1.2 KB movie atom.
    EXPECT_LT(changedBytes(*edit), 256u);

    const ino_t inode = statusOf(path).st_ino;
    file.save(path);
    EXPECT_EQ(statusOf(path).st_ino, inode);
    EXPECT_EQ(readFile(path), file.write(original));
    EXPECT_EQ(TaggedFile::open(path).tags.title, "Title");
}

// A journal planted as a crash at each moment of a save would leave it.
TEST(Recovery, UndoesAnUnfinishedSaveKeepsAFinishedOneAndDropsATornJournal) {
    struct Case {
        const char* name;
        bool tornJournal;
        std::size_t changesWritten; // SIZE_MAX: all of them and the new length
        std::optional<Recovery> expected;
        bool endsNew;
    };
    // A torn journal goes with an untouched file because changes start only once the journal is
    // complete; dropping it therefore loses nothing. With every change and the new length in
    // place, the file is already the new one and is kept.
    const std::vector<Case> cases = {
        {"torn journal, file untouched", true, 0, Recovery::discarded, false},
        {"journal written, file untouched", false, 0, Recovery::undone, false},
        {"some changes written", false, 1, Recovery::undone, false},
        {"everything written", false, SIZE_MAX, Recovery::finished, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        const fs::path path = folder / "ep.m4b";
        fs::copy_file(fixturePath("m4b-ffmpeg-chapters.m4b"), path);
        const PlannedSave planned = test::planSave(path, [](Tags& tags) {
            tags.title = "A new title";
            tags.chapters.clear();
        });
        // With a single change, the case that writes one would leave a finished file instead of a
        // half-written one.
        ASSERT_GE(planned.edit.changes.size(), 2u);

        const fs::path journal = journalPathFor(path);
        EXPECT_EQ(journal, folder / ".ep.m4b.tagging-journal");
        Bytes record = planned.journal.encoded();
        if (c.tornJournal) record.resize(record.size() / 2);
        plantJournal(path, record);
        // The cap turns SIZE_MAX into the full number of changes.
        applyChanges(path, planned.edit, std::min(c.changesWritten, planned.edit.changes.size()));

        std::vector<std::string> notes;
        // Opening settles the journal before it reads the tags, and passes the note on what it did
        // to the callback.
        const TaggedFile opened =
            TaggedFile::open(path, ReadFor::keeping, nullptr,
                             [&](const std::string& note) { notes.push_back(note); });
        EXPECT_EQ(readFile(path), c.endsNew ? planned.after : planned.before);
        EXPECT_EQ(notes, std::vector<std::string>{recoveryNote(*c.expected, path)});
        EXPECT_FALSE(fs::exists(journal));
        EXPECT_EQ(recoverInterruptedSave(path), std::nullopt) << "settled once";
    }
    EXPECT_EQ(recoveryNote(Recovery::undone, "ep.mp3"),
              "an interrupted save was undone; the file is as it was before that save.");
}

TEST(Recovery, ASaveSettlesAJournalFirstAndAJournalOfAnotherFileIsDropped) {
    TemporaryFolder folder;
    const fs::path path = folder / "ep.m4b";
    fs::copy_file(fixturePath("m4b-ffmpeg-chapters.m4b"), path);
    const PlannedSave planned = test::planSave(path, [](Tags& tags) { tags.title = "Half"; });
    plantJournal(path, planned.journal.encoded());
    // Stops one change short, so the file is not yet the planned one and has to be put back.
    applyChanges(path, planned.edit, planned.edit.changes.size() - 1);

    // The save reads the file only after putting it back.
    TaggedFile file = TaggedFile::read(planned.before, "ep.m4b");
    file.tags.album = "Saved";
    std::vector<std::string> notes;
    // The tags were read from the bytes before the half save, while the disk still holds the
    // unfinished file. If the save did not settle the journal first, it would build on those
    // unfinished bytes.
    file.save(path, {}, {}, [&](const std::string& note) { notes.push_back(note); });
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_EQ(readFile(path), file.write(planned.before));

    Journal foreign = planned.journal;
    // A journal names its file by inode. With another number it belongs to a different file, so it
    // is removed quietly: the recovery below returns no result and changes no byte.
    foreign.inode += 1;
    plantJournal(path, foreign.encoded());
    const Bytes now = readFile(path);
    EXPECT_EQ(recoverInterruptedSave(path), std::nullopt);
    EXPECT_EQ(readFile(path), now);
    EXPECT_TRUE(hiddenFiles(folder.path()).empty());
}

TEST(Recovery, AFileThatCannotBeWrittenBackFailsToOpenAndKeepsItsJournal) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only files";
    TemporaryFolder folder;
    const fs::path path = folder / "ep.m4b";
    fs::copy_file(fixturePath("m4b-ffmpeg-chapters.m4b"), path);
    const PlannedSave planned = test::planSave(path, [](Tags& tags) { tags.title = "Half"; });
    plantJournal(path, planned.journal.encoded());
    // One change is enough to make recovery write to the file, which the read-only mode below then
    // refuses.
    applyChanges(path, planned.edit, 1);
    const Bytes torn = readFile(path);
    fs::permissions(path, fs::perms::owner_read);

    try {
        TaggedFile::open(path);
        FAIL() << "opened";
    } catch (const SaveFailure& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Could not undo an interrupted save of " + path.string() + ": Permission denied");
    }
    EXPECT_EQ(readFile(path), torn);
    // The journal holds the old bytes that the save has overwritten, so it has to stay until an
    // undo succeeds.
    EXPECT_TRUE(fs::exists(journalPathFor(path)));
}

TEST(Recovery, TheJournalOfALinkedFileLiesBesideTheFileItself) {
    TemporaryFolder folder;
    fs::create_directory(folder / "real");
    // The target is relative to the link's own folder and does not exist yet.
    fs::create_symlink("real/ep.m4b", folder / "ep.m4b");
    // A dangling link: named after the link.
    EXPECT_EQ(journalPathFor(folder / "ep.m4b"), folder / ".ep.m4b.tagging-journal");
    fs::copy_file(fixturePath("m4b-ffmpeg-chapters.m4b"), folder / "real" / "ep.m4b");
    // Once the target exists, its real folder counts, so opening through the link or directly
    // finds the same journal. The expected path is made canonical because the temporary folder may
    // itself lie behind a link.
    EXPECT_EQ(journalPathFor(folder / "ep.m4b"),
              fs::canonical(folder / "real") / ".ep.m4b.tagging-journal");
}
