#include "io/mapped_file.h"

#include "io/errno_error.h"
#include "io/file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace vellumark {

namespace {

[[noreturn]] void fail(int error, const std::filesystem::path& path) {
    throwErrno(error, path.string());
}

Bytes readAll(int fd, const std::filesystem::path& path, std::size_t sizeHint,
              std::size_t readLimit) {
    Bytes buffer;
    std::size_t used = 0;
    for (;;) {
        if (used == buffer.size()) {
            if (used >= readLimit) {
                // Only a read that still yields bytes proves the input is too long.
                std::uint8_t probe = 0;
                ssize_t count;
                do count = ::read(fd, &probe, 1);
                while (count < 0 && errno == EINTR);
                if (count < 0) fail(errno, path);
                if (count == 0) break;
                fail(EFBIG, path);
            }
            // One byte beyond the expected size lets the end of the file show without growing.
            const std::size_t wanted =
                used == 0 ? std::max<std::size_t>(sizeHint + 1, 64 * 1024) : used * 2;
            buffer.resize(std::min(readLimit, wanted));
        }
        const ssize_t count = ::read(fd, buffer.data() + used, buffer.size() - used);
        if (count < 0) {
            if (errno == EINTR) continue;
            fail(errno, path);
        }
        if (count == 0) break;
        used += static_cast<std::size_t>(count);
    }
    buffer.resize(used);
    buffer.shrink_to_fit();
    return buffer;
}

} // namespace

MappedFile::MappedFile(const std::filesystem::path& path, std::size_t readLimit) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) fail(errno, path);
    const FileDescriptor file(fd);

    struct stat status {};
    if (::fstat(fd, &status) != 0) fail(errno, path);
    if (S_ISDIR(status.st_mode)) fail(EISDIR, path);

    if (S_ISREG(status.st_mode) && status.st_size > 0) {
        if (static_cast<std::uintmax_t>(status.st_size) > std::numeric_limits<std::size_t>::max())
            fail(EFBIG, path);
        const auto size = static_cast<std::size_t>(status.st_size);
        void* mapping = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapping != MAP_FAILED) {
            mapping_ = static_cast<const std::uint8_t*>(mapping);
            size_ = size;
            return;
        }
        // Some file systems cannot map; reading them plainly still works.
        buffer_ = readAll(fd, path, size, std::numeric_limits<std::size_t>::max());
        return;
    }
    buffer_ = readAll(fd, path, 0, readLimit);
}

MappedFile::~MappedFile() {
    release();
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)), size_(std::exchange(other.size_, 0)),
      buffer_(std::move(other.buffer_)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
    if (this != &other) {
        release();
        mapping_ = std::exchange(other.mapping_, nullptr);
        size_ = std::exchange(other.size_, 0);
        buffer_ = std::move(other.buffer_);
    }
    return *this;
}

void MappedFile::release() noexcept {
    if (mapping_) ::munmap(const_cast<std::uint8_t*>(mapping_), size_);
    mapping_ = nullptr;
    size_ = 0;
    buffer_.clear();
}

} // namespace vellumark
