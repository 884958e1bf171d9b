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

} // namespace

MappedFile::MappedFile(const std::filesystem::path& path, std::size_t readLimit) {
    struct stat status {};
    const FileDescriptor file = openForReading(path, status);
    const int fd = file.get();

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
        buffer_ = readToEnd(fd, path.string(), size, std::numeric_limits<std::size_t>::max());
        return;
    }
    buffer_ = readToEnd(fd, path.string(), 0, readLimit);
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
