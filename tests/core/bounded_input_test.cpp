#include "io/bounded_input.h"
#include "test_support.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <system_error>
#include <unistd.h>

using namespace vellumark;
using vellumark::test::TemporaryFolder;

namespace {

// Expects `read` to refuse its input as too large, naming `what`.
void expectTooLarge(const std::function<void()>& read, const std::string& what) {
    try {
        read();
        ADD_FAILURE() << what << " was read whole";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), EFBIG) << what;
        EXPECT_EQ(std::string(error.what()), what + ": " + error.code().message());
    }
}

// A pipe holding `size` bytes, its writing end closed, read through its /dev/fd path.
struct FilledPipe {
    int ends[2] = {-1, -1};
    explicit FilledPipe(std::size_t size) {
        EXPECT_EQ(::pipe(ends), 0);
        const Bytes data(size, 'x');
        EXPECT_EQ(::write(ends[1], data.data(), size), static_cast<ssize_t>(size));
        ::close(ends[1]);
    }
    ~FilledPipe() { ::close(ends[0]); }
    std::string path() const { return "/dev/fd/" + std::to_string(ends[0]); }
};

// Standard input comes from `path` while the object lives.
struct StandardInputFrom {
    int saved = ::dup(STDIN_FILENO);
    explicit StandardInputFrom(const std::filesystem::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
    }
    ~StandardInputFrom() {
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
    }
};

} // namespace

TEST(BoundedInput, ReadsToTheLimitAndNoFurther) {
    constexpr std::size_t limit = 4096;
    TemporaryFolder folder;
    const auto file = folder / "exact.json";
    test::writeFile(file, Bytes(limit, 'x'));
    EXPECT_EQ(readInput(file.string(), limit).size(), limit);

    // A regular file is refused by its size: five sparse gigabytes cost nothing to refuse.
    const auto sparse = folder / "sparse.json";
    std::filesystem::resize_file(file, limit + 1);
    std::filesystem::copy_file(file, sparse);
    std::filesystem::resize_file(sparse, std::uintmax_t{5} << 30);
    expectTooLarge([&] { readInput(file.string(), limit); }, file.string());
    expectTooLarge([&] { readInput(sparse.string(), limit); }, sparse.string());

    // Pipes and devices have no size to trust: they are read up to one byte past the limit.
    EXPECT_EQ(readInput(FilledPipe(limit).path(), limit).size(), limit);
    const FilledPipe over(limit + 1);
    expectTooLarge([&] { readInput(over.path(), limit); }, over.path());
    expectTooLarge([&] { readInput("/dev/zero", std::size_t{1} << 20); }, "/dev/zero");
}

TEST(BoundedInput, ReadsStandardInputForADash) {
    {
        const StandardInputFrom endless("/dev/zero");
        expectTooLarge([] { readInput("-", std::size_t{1} << 20); }, "-");
    }
    // A file on standard input is measured from where its reader stands.
    TemporaryFolder folder;
    const auto file = folder / "input";
    test::writeFile(file, test::bytesOf("skipped|kept"));
    const StandardInputFrom redirected(file);
    ASSERT_EQ(::lseek(STDIN_FILENO, 8, SEEK_SET), 8);
    EXPECT_EQ(readInput("-", 4), test::bytesOf("kept"));
}
