#include "template_file.h"

#include "model/file_io.h"
#include "model/uuid.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vellumark::cli {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const fs::path& path, int error = errno) {
    throw std::system_error(error, std::generic_category(), path.string());
}

void writeAll(int fd, ByteView bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0) {
            if (errno == EINTR) continue;
            fail(path);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
}

// The content goes into a hidden file beside the target (through a symbolic link, beside the
// file it points to), which keeps the old file's permission bits, is flushed and renamed over
// it. On failure the hidden file is removed and the target is untouched.
void replaceFile(const fs::path& target, const std::function<void(int fd)>& writeContent) {
    std::error_code ignored;
    fs::path real = fs::weakly_canonical(target, ignored);
    if (real.empty()) real = target;
    const fs::path temporary =
        real.parent_path() / ("." + real.filename().string() + ".tagging-" + UUID::random().text());

    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) fail(target);
    try {
        struct stat old {};
        if (::stat(real.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
            ::fchmod(fd, old.st_mode & 07777) != 0)
            fail(target);
        writeContent(fd);
        if (::fsync(fd) != 0) fail(target);
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    // Unlinking may change errno, so each failure keeps its own first.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(target, error);
    }
    if (::rename(temporary.c_str(), real.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(target, error);
    }
}

} // namespace

Template loadTemplate(const std::string& path) {
    const MappedFile file(path);
    return Template::decode(file.bytes());
}

void saveTemplate(const Template& made, const std::string& path) {
    const Bytes document = made.encoded();
    replaceFile(path, [&](int fd) { writeAll(fd, document, path); });
}

} // namespace vellumark::cli
