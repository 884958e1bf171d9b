// Files that another program cuts short, changes or holds while this one reads or saves them.
#include "file_cutter.h"
#include "id3_builder.h"
#include "io/file_source.h"
#include "records/vellumark_error.h"
#include "tagged_file/tagged_file.h"
#include "test_support.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

using namespace vellumark;
using namespace vellumark::test::id3;
using vellumark::test::readFile;
using vellumark::test::TemporaryFolder;
using vellumark::test::writeFile;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Compared with the whole message of the error, so a change of wording there has to be made here
// too.
constexpr const char* changedOnDisk =
    "The file changed on disk since it was opened. Open it again before saving.";

// An MP3 whose tag holds a cover of 1.5 MB, so reading it maps part of the file.
Bytes mp3WithLargeCover() {
    Bytes cover(1'500'000);
    // Multiplying by 13 and keeping the low byte runs through all 256 values before repeating, so
    // misplaced bytes are likely to show in a comparison.
    for (std::size_t i = 0; i < cover.size(); ++i) cover[i] = static_cast<std::uint8_t>(i * 13);
    // The opening bytes of a JPEG, to agree with the image/jpeg type given to the frame below.
    cover[0] = 0xFF, cover[1] = 0xD8, cover[2] = 0xFF;
    // One MPEG-1 Layer III frame at 128 kbit/s and 44.1 kHz without padding: 144 × 128000 / 44100,
    // rounded down, is 417 bytes. The size must agree with the header for the 300 frames to follow
    // one another correctly.
    Bytes frameBytes(417, 0);
    frameBytes[0] = 0xFF, frameBytes[1] = 0xFB, frameBytes[2] = 0x90, frameBytes[3] = 0x64;
    Bytes audio;
    for (int i = 0; i < 300; ++i) append(audio, frameBytes);
    return concat({tag(3, concat({frame(3, "TIT2", textPayload("Old")),
                                  frame(3, "APIC", picturePayload("image/jpeg", 3, cover))})),
                   audio});
}

// Another program holding the file's lock, as a save in progress does.
class LockHolder {
public:
    // flock accepts an exclusive lock on a read-only descriptor. The lock belongs to this open
    // file, not to the process, so a save in the same process that opens the file for itself has
    // to wait as another program would.
    explicit LockHolder(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY)) {
        EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
    }
    // Closing the only descriptor of this open file also releases the lock.
    ~LockHolder() { ::close(fd_); }

private:
    int fd_;
};

} // namespace

TEST(ChangingFile, AMappedPartCutShortReadsAsZerosAndIsNoticed) {
    TemporaryFolder folder;
    const fs::path path = folder / "ep.mp3";
    writeFile(path, Bytes(3 << 20, 0x55));
    FileSource source(path, true);
    const Piece piece = source.read(0, 3 << 20);
    ASSERT_EQ(piece.bytes.size(), std::size_t{3} << 20);
    EXPECT_EQ(piece.owner, nullptr) << "a mapped part is never shared";
    // The piece still spans 3 MiB, but just the first 4096 bytes are backed by the file. Touching
    // a mapped page past the end normally raises SIGBUS, which would end the process.
    fs::resize_file(path, 4096);

    // The loop has to touch the lost pages before changedWhileRead is asked. The expected sum is
    // 4096 × 85 = 348160, from the part that remains.
    std::uint64_t sum = 0;
    for (const std::uint8_t byte : piece.bytes) sum += byte;
    EXPECT_EQ(sum, 4096u * 0x55) << "the pages past the new end read as zeros";
    EXPECT_TRUE(source.changedWhileRead());
}

TEST(ChangingFile, AFileCutShortBeforeItIsReadIsNoticed) {
    TemporaryFolder folder;
    const fs::path path = folder / "ep.mp3";
    writeFile(path, mp3WithLargeCover());
    FileSource source(path, false);
    // Cut after the source is opened but before anything is read. The request for 200,000 bytes
    // must then return the 100,000 that exist, not throw, and leave the change to be reported
    // separately.
    fs::resize_file(path, 100'000);
    EXPECT_EQ(source.read(0, 200'000).bytes.size(), 100'000u);
    EXPECT_TRUE(source.changedWhileRead());
}

// A loop against another thread that cuts the file at random moments: reads and saves either
// work or fail with a sentence, and never stop the process.
TEST(ChangingFile, CutsAtRandomMomentsNeverStopTheProcess) {
    TemporaryFolder folder;
    const fs::path path = folder / "ep.mp3";
    const Bytes original = mp3WithLargeCover();
    writeFile(path, original);
    int failures = 0;
    {
        // Lives in its own block so that it is gone before the temporary folder is removed.
        const test::FileCutter cutter(path, original, 7);
        for (int round = 0; round < 150; ++round) {
            try {
                TaggedFile file =
                    TaggedFile::open(path, round % 2 ? ReadFor::oneLook : ReadFor::keeping);
                file.tags.title = "Round " + std::to_string(round);
                file.save(path);
            } catch (const std::exception& error) {
                ++failures;
                EXPECT_FALSE(std::string(error.what()).empty());
            }
        }
    }
    // Recorded, not checked, because the number of failures depends on how the threads happen to
    // be timed.
    RecordProperty("failures", failures);
}

TEST(ChangingFile, AnMP3WhoseTagRunsPastItsEndIsNotSaved) {
    TemporaryFolder folder;
    const fs::path path = folder / "ep.mp3";
    Bytes bytes = mp3WithLargeCover();
    // Read from the complete bytes in memory, before the cut. The file on disk then ends at
    // 1,000,000 bytes, inside the cover of 1.5 MB, while its tag header still states the full
    // length.
    const TaggedFile read = TaggedFile::read(bytes, "ep.mp3");
    bytes.resize(1'000'000);
    writeFile(path, bytes);
    TaggedFile file = read;
    file.tags.title = "New";
    EXPECT_THROW(file.save(path), VellumarkError);
    // The refusal must come before anything is written.
    EXPECT_EQ(readFile(path), bytes);
}

TEST(ChangingFile, ASaveRefusesAFileChangedSinceItWasOpenedEvenAtTheSameSize) {
    TemporaryFolder folder;
    const fs::path path = folder / "ep.mp3";
    writeFile(path, mp3WithLargeCover());
    TaggedFile file = TaggedFile::open(path);
    // Another tag editor's change of the same size, a moment later.
    std::this_thread::sleep_for(10ms);
    Bytes changed = readFile(path);
    // The title starts at byte 21, after 10 bytes of tag header, 10 of frame header and 1 for the
    // text encoding. "New" is as long as "Old", so the size stays the same.
    std::copy_n("New", 3, changed.begin() + 21);
    {
        // Written in place without truncating, so the file keeps its identity and its size; those
        // two cannot reveal the change.
        const int fd = ::open(path.c_str(), O_WRONLY);
        ASSERT_EQ(::pwrite(fd, changed.data(), changed.size(), 0),
                  static_cast<ssize_t>(changed.size()));
        ::close(fd);
    }
    file.tags.album = "Mine";
    try {
        file.save(path);
        FAIL() << "saved over another program's change";
    } catch (const VellumarkError& error) {
        EXPECT_EQ(std::string(error.what()), changedOnDisk);
    }
    // The other program's title survives, and the album set here is not merged into it.
    EXPECT_EQ(readFile(path), changed);
}

TEST(ChangingFile, ASaveWaitsForTheLockSaysSoAndGivesUp) {
    TemporaryFolder folder;
    const fs::path path = folder / "ep.mp3";
    writeFile(path, mp3WithLargeCover());
    TaggedFile file = TaggedFile::open(path);
    file.tags.title = "Mine";
    const Bytes before = readFile(path);

    std::vector<std::string> notes;
    LockWait wait;
    // Long enough for the waiting note to appear, as the first half expects, and well above the
    // 300 ms delay of the second half.
    wait.limit = 1500ms;
    wait.noteWaiting = [&](const std::string& note) { notes.push_back(note); };
    {
        LockHolder holder(path);
        try {
            file.save(path, {}, {}, {}, wait);
            FAIL() << "saved while another program held the file";
        } catch (const VellumarkError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Another program kept ep.mp3 busy for too long; try again when it has "
                      "finished.");
        }
    }
    // One note for the whole wait, not one for each attempt to take the lock.
    EXPECT_EQ(notes,
              std::vector<std::string>{"Waiting for another program to finish with ep.mp3…"});
    EXPECT_EQ(readFile(path), before);

    // Released in time: the save goes on.
    notes.clear();
    // Held in an optional so that the other thread can release the lock with reset(). The same
    // `file` is saved again here, so a save that gave up must leave it usable.
    std::optional<LockHolder> holder(std::in_place, path);
    std::thread release([&] {
        std::this_thread::sleep_for(300ms);
        holder.reset();
    });
    file.save(path, {}, {}, {}, wait);
    // Joined before `notes` and the file are checked, and before `holder` goes out of scope, since
    // the thread refers to it.
    release.join();
    EXPECT_TRUE(notes.empty()) << "a short wait is not worth a word";
    EXPECT_EQ(TaggedFile::open(path).tags.title, "Mine");
}

TEST(ChangingFile, AFileRenamedOverTheNameDuringTheWaitIsNotWrittenBlind) {
    TemporaryFolder folder;
    const fs::path path = folder / "ep.mp3";
    writeFile(path, mp3WithLargeCover());
    TaggedFile file = TaggedFile::open(path);
    file.tags.title = "Mine";
    // The same bytes as the original, so comparing content could not tell the files apart: the
    // path now names a different file.
    const Bytes replacement = readFile(path);

    std::optional<LockHolder> holder(std::in_place, path);
    std::thread other([&] {
        std::this_thread::sleep_for(200ms);
        writeFile(folder / "new.mp3", replacement);
        fs::rename(folder / "new.mp3", path);
        // Released after the rename, so the waiting save gets its lock on a file that the path no
        // longer names.
        holder.reset();
    });
    EXPECT_THROW(file.save(path), VellumarkError);
    other.join();
    // A save that went ahead would have left the title "Mine" here.
    EXPECT_EQ(readFile(path), replacement);
}

TEST(ChangingFile, TheLockLimitComesFromTheEnvironment) {
    ::setenv("VELLUMARK_LOCK_TIMEOUT", "2.5", 1);
    // The value is in seconds and may have a fraction: 2.5 gives 2500 ms.
    EXPECT_EQ(LockWait::limitFromEnvironment(), 2500ms);
    // Empty, not a number, negative, and a number followed by a unit: each falls back to the
    // default, with no partial reading of "3s" as 3.
    for (const char* bad : {"", "soon", "-1", "3s"}) {
        ::setenv("VELLUMARK_LOCK_TIMEOUT", bad, 1);
        EXPECT_EQ(LockWait::limitFromEnvironment(), LockWait::defaultLimit) << bad;
    }
    ::unsetenv("VELLUMARK_LOCK_TIMEOUT");
    // An unset variable gives the default as well. Unsetting it also keeps later tests in this
    // process from inheriting a limit.
    EXPECT_EQ(LockWait::limitFromEnvironment(), LockWait::defaultLimit);
}
