/*
 * Checks two ways of reading a file: MappedFile, which takes it whole, and FileSource, which
 * serves ranges on request. Tests put their inputs in a private temporary directory or a pipe, or
 * open a device, then compare copies of the returned views with the bytes written. Pipes and
 * devices cover inputs whose length shows only while reading, so they also exercise the size limit
 * and the plain, unmapped path.
 */
#include "io/file_source.h"
#include "io/mapped_file.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace vellumark;
namespace fs = std::filesystem;

namespace {

class FileIO : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run side by side out of each other's
        // directory.
        dir = fs::temp_directory_path() /
              ("vellumark-file-io-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Cleanup reports into an error code that is ignored, so a failed removal cannot throw out
        // of TearDown. Deleting entries needs the owner's rights on the directory, not on the
        // files in it, so those are restored first.
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(dir, ignored);
    }

    fs::path write(const std::string& name, const Bytes& content) {
        const fs::path path = dir / name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // a reader gets the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()),
                   static_cast<std::streamsize>(content.size()));
        return path;
    }

    fs::path dir;
};

// Multiplying by 7 alone would repeat every 256 bytes. The i / 251 term shifts each run, so bytes
// 0 and 256 are 0 and 1, and a range read from the wrong offset shows up.
Bytes pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return bytes;
}

Bytes copy(ByteView view) {
    return Bytes(view.begin(), view.end());
}

// Opening /dev/fd/N gives a fresh descriptor for the pipe's read end: a pipe by path.
struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Pipe() {
        for (int end : ends)
            if (end >= 0) ::close(end);
    }
    fs::path readPath() const { return "/dev/fd/" + std::to_string(ends[0]); }
    // One write may take fewer bytes than offered, hence the loop. Closing the write end is what
    // gives the reader its end of file; a failed assertion returns early and leaves that end to
    // the destructor.
    void writeAndClose(const Bytes& data) {
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t count = ::write(ends[1], data.data() + done, data.size() - done);
            ASSERT_GT(count, 0);
            done += static_cast<std::size_t>(count);
        }
        ::close(ends[1]);
        // Stops the destructor from closing the same number again, which may by then belong to
        // another descriptor.
        ends[1] = -1;
    }
};

} // namespace

TEST_F(FileIO, MapsARegularFile) {
    const Bytes content = pattern(100'000);
    const MappedFile file(write("audio.mp3", content));
    EXPECT_TRUE(file.isMapped());
    EXPECT_EQ(copy(file.bytes()), content);
}

TEST_F(FileIO, ReadsEmptyFilesAndDevicesPlainly) {
    const MappedFile empty(write("empty.mp3", {}));
    EXPECT_FALSE(empty.isMapped());
    EXPECT_TRUE(empty.bytes().empty());

    const MappedFile null("/dev/null");
    EXPECT_FALSE(null.isMapped());
    EXPECT_TRUE(null.bytes().empty());

    for (const fs::path& path : {dir / "empty.mp3", fs::path("/dev/null")}) {
        FileSource source(path, false);
        EXPECT_EQ(source.size(), 0u) << path;
        EXPECT_TRUE(source.read(0, 10).bytes.empty()) << path;
    }
}

TEST_F(FileIO, ReadsAPipeLongerThanItsBuffer) {
    const Bytes content = pattern(300'000); // more than a pipe holds: the writer must wait
    Pipe pipe;
    // The write blocks once the pipe is full, so on the reading thread it would wait forever.
    std::thread writer([&] { pipe.writeAndClose(content); });
    const MappedFile file(pipe.readPath());
    writer.join();
    EXPECT_FALSE(file.isMapped());
    EXPECT_EQ(copy(file.bytes()), content);

    // A source reads a pipe whole at once, then serves any part of it.
    Pipe again;
    std::thread second([&] { again.writeAndClose(content); });
    FileSource source(again.readPath(), false);
    second.join();
    EXPECT_EQ(source.size(), content.size());
    EXPECT_EQ(copy(source.read(100'000, 50).bytes), copy(ByteView(content).subspan(100'000, 50)));
}

TEST_F(FileIO, ASourceGivesEveryPartAskedForAndKeepsEarlierPartsValid) {
    // Larger than a part that is read (the rest is mapped) and than the first read ahead.
    const Bytes content = pattern(3'000'000);
    const fs::path path = write("book.m4b", content);
    struct Case {
        std::uint64_t offset;
        std::uint64_t length;
    };
    // The order matters: the cases run on one source, so the second read can be served from what
    // the first one read ahead.
    const Case cases[] = {
        {0, 10},              // a header, read ahead
        {5, 100},             // inside what was read ahead
        {65'530, 20},         // across the end of it
        {10, 400'000},        // a tag, larger than a read ahead
        {200'000, 2'000'000}, // a movie atom of megabytes
        {2'999'990, 100},     // past the end: cut short
        {3'000'000, 10},      // at the end: nothing
        {4'000'000, 10},      // beyond it: nothing
        {1'000, 0},           // nothing asked
    };
    for (const bool sharing : {false, true}) {
        FileSource source(path, sharing);
        EXPECT_EQ(source.size(), content.size());
        // Pairs each returned view with its own copy of the expected bytes. Checking them again
        // after the last read shows whether a later read moved or overwrote an earlier buffer.
        std::vector<std::pair<ByteView, Bytes>> given;
        for (const Case& c : cases) {
            const Piece piece = source.read(c.offset, c.length);
            const ByteView expected = slice(content, static_cast<std::size_t>(c.offset),
                                            static_cast<std::size_t>(c.offset + c.length));
            EXPECT_EQ(copy(piece.bytes), copy(expected)) << c.offset << "+" << c.length;
            // A mapped part is never shared: what a reader keeps of it is copied.
            const bool mapped = c.length > 1'000'000;
            // With sharing on, five of the nine cases must carry an owner: three are empty and the
            // one of 2'000'000 bytes is mapped.
            EXPECT_EQ(piece.owner != nullptr, sharing && !piece.bytes.empty() && !mapped)
                << c.offset;
            given.emplace_back(piece.bytes, copy(expected));
        }
        for (const auto& [bytes, expected] : given) EXPECT_EQ(copy(bytes), expected);
    }

    // A shared part outlives its source.
    Piece kept;
    {
        FileSource source(path, true);
        kept = source.read(10, 400'000);
    }
    EXPECT_EQ(copy(kept.bytes), copy(ByteView(content).subspan(10, 400'000)));
}

TEST_F(FileIO, StopsReadingAtTheLimit) {
    Pipe exact;
    // 4096 bytes fit in the pipe, so no second thread is needed. The limit is inclusive: exactly
    // 4096 bytes still read.
    exact.writeAndClose(pattern(4096));
    EXPECT_EQ(MappedFile(exact.readPath(), 4096).size(), 4096u);

    const auto refusesEndless = [](auto open) {
        try {
            open();
            FAIL() << "an endless device was read";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code().value(), EFBIG);
            EXPECT_EQ(std::string(error.what()), "/dev/zero: " + error.code().message());
        }
    };
    refusesEndless([] { MappedFile endless("/dev/zero", 1 << 20); });
    refusesEndless([] { FileSource endless("/dev/zero", false, 1 << 20); });
}

TEST_F(FileIO, FailuresNameThePathAndTheReason) {
    const fs::path locked = write("locked.mp3", pattern(10));
    fs::permissions(locked, fs::perms::none);
    struct Case {
        fs::path path;
        int error;
    };
    // A directory can be opened for reading like a file, so EISDIR has to be reported as an error
    // and not as empty content.
    const Case cases[] = {
        {dir / "missing.mp3", ENOENT},
        {dir / "missing" / "below.mp3", ENOENT},
        {dir, EISDIR},
        {locked, EACCES},
    };
    for (const Case& c : cases) {
        if (c.error == EACCES && ::geteuid() == 0) continue; // root reads anything
        SCOPED_TRACE(c.path);
        const auto failsWithPath = [&](auto open) {
            try {
                open();
                ADD_FAILURE() << "read without an error";
            } catch (const std::system_error& error) {
                EXPECT_EQ(error.code().value(), c.error);
                EXPECT_EQ(std::string(error.what()),
                          c.path.string() + ": " + std::generic_category().message(c.error));
            }
        };
        failsWithPath([&] { MappedFile file(c.path); });
        failsWithPath([&] { FileSource file(c.path, false); });
    }
}

TEST_F(FileIO, MovingHandsOverTheBytes) {
    const Bytes content = pattern(5000);
    MappedFile first(write("a.mp3", content));
    MappedFile second(std::move(first));
    // Looking at the moved-from object is intended: it must be empty, not a second view of the
    // same bytes.
    EXPECT_TRUE(first.bytes().empty());
    EXPECT_EQ(copy(second.bytes()), content);

    MappedFile third(write("b.mp3", {1, 2, 3}));
    third = std::move(second);
    EXPECT_EQ(copy(third.bytes()), content);
}
