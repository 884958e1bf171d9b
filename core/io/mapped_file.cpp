/*
 * Holds a file's bytes in one of two places: both constructors end in load, which fills either
 * mapping_ or buffer_, and bytes() takes the mapping when there is one. The descriptor is needed
 * only during construction.
 */
#include "io/mapped_file.h"

#include "io/errno_error.h"
#include "io/file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vellumark {

namespace {

[[noreturn]] void fail(int error, const std::filesystem::path& path) {
    throwErrno(error, path.string());
}

} // namespace

MappedFile::MappedFile(const std::filesystem::path& path, std::size_t readLimit) {
    struct stat status {};
    const FileDescriptor file = openForReading(path, status);
    load(file.get(), status, path, readLimit);
}

MappedFile::MappedFile(int fd, const struct stat& status, const std::filesystem::path& path,
                       std::size_t readLimit) {
    load(fd, status, path, readLimit);
}

void MappedFile::load(int fd, const struct stat& status, const std::filesystem::path& path,
                      std::size_t readLimit) {
    if (S_ISREG(status.st_mode) && status.st_size > 0) {
        // With a 32-bit size_t the cast below would turn 5 GiB into 1 GiB and hide the rest, so
        // such a size fails first.
        if (static_cast<std::uintmax_t>(status.st_size) > std::numeric_limits<std::size_t>::max())
            fail(EFBIG, path);
        const auto size = static_cast<std::size_t>(status.st_size);
        mapping_ = GuardedMapping::map(fd, 0, size);
        // Some file systems cannot map; reading them plainly still works.
        if (!mapping_)
            buffer_ = readToEnd(fd, path.string(), size, std::numeric_limits<std::size_t>::max());
        return;
    }
    // Only this path obeys readLimit; a regular file with a size is taken whole, even when mapping
    // it fails.
    buffer_ = readToEnd(fd, path.string(), 0, readLimit);
}

} // namespace vellumark
