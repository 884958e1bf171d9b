#include "io/bounded_input.h"

#include "io/errno_error.h"
#include "io/file_descriptor.h"

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumark {

namespace {

// The bytes a regular file still holds from the descriptor's position (standard input may have
// been read from already); nothing for anything else, whose size cannot be trusted.
std::optional<std::size_t> remainingSize(int fd, const struct stat& status) {
    if (!S_ISREG(status.st_mode)) return std::nullopt;
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    const off_t size = status.st_size;
    if (at < 0 || at >= size) return std::size_t{0};
    return static_cast<std::size_t>(size - at);
}

} // namespace

Bytes readInput(const std::string& path, std::size_t limit) {
    struct stat status {};
    FileDescriptor owned(-1);
    int fd = STDIN_FILENO;
    if (path == "-") {
        if (::fstat(fd, &status) != 0) throwErrno(path);
        if (S_ISDIR(status.st_mode)) throwErrno(EISDIR, path);
    } else {
        owned = openForReading(path, status);
        fd = owned.get();
    }
    const auto size = remainingSize(fd, status);
    if (size && *size > limit) throwErrno(EFBIG, path);
    return readToEnd(fd, path, size.value_or(0), limit);
}

} // namespace vellumark
