#pragma once

#include "base/bytes.h"

#include <cerrno>
#include <filesystem>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vellumark {

// Owns one open file descriptor and closes it when it goes; a negative value owns nothing.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    // An error from closing is of no use to anyone at this point.
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// Opens `path` for reading and describes it in `status`. Throws std::system_error whose
// what() is "<path>: <reason>", also for a folder.
FileDescriptor openForReading(const std::filesystem::path& path, struct stat& status);

// Writes all of `bytes` at `offset`, going on after interruptions and short writes; false, with
// errno set, when the system refuses.
inline bool writeAllAt(int fd, ByteView bytes, std::uint64_t offset) {
    while (!bytes.empty()) {
        const ssize_t written =
            ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::uint64_t>(written);
    }
    return true;
}

// Fills `into` from `offset` on, going on after interruptions and short reads; the count read,
// less than asked only where the file ends. Throws std::system_error naming `path`.
std::size_t readAllAt(int fd, std::span<std::uint8_t> into, std::uint64_t offset,
                      const std::filesystem::path& path);

// Reads from `fd` to its end, for inputs without a size that can be trusted (pipes, devices,
// files of /proc). `sizeHint` is the expected size. Reading stops with EFBIG when more than
// `readLimit` bytes come. Throws std::system_error whose what() is "<what>: <reason>".
Bytes readToEnd(int fd, const std::string& what, std::size_t sizeHint, std::size_t readLimit);

} // namespace vellumark
