#include "io/file_descriptor.h"

#include "io/errno_error.h"

#include <algorithm>
#include <fcntl.h>

namespace vellumark {

FileDescriptor openForReading(const std::filesystem::path& path, struct stat& status) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) throwErrno(path.string());
    if (::fstat(file.get(), &status) != 0) throwErrno(path.string());
    if (S_ISDIR(status.st_mode)) throwErrno(EISDIR, path.string());
    return file;
}

std::size_t readAllAt(int fd, std::span<std::uint8_t> into, std::uint64_t offset,
                      const std::filesystem::path& path) {
    std::size_t done = 0;
    while (done < into.size()) {
        const ssize_t count =
            ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (count < 0) {
            if (errno == EINTR) continue;
            throwErrno(path.string());
        }
        if (count == 0) break;
        done += static_cast<std::size_t>(count);
    }
    return done;
}

Bytes readToEnd(int fd, const std::string& what, std::size_t sizeHint, std::size_t readLimit) {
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
                if (count < 0) throwErrno(what);
                if (count == 0) break;
                throwErrno(EFBIG, what);
            }
            // One byte beyond the expected size lets the end of the file show without growing.
            const std::size_t wanted =
                used == 0 ? std::max<std::size_t>(sizeHint + 1, 64 * 1024) : used * 2;
            buffer.resize(std::min(readLimit, wanted));
        }
        const ssize_t count = ::read(fd, buffer.data() + used, buffer.size() - used);
        if (count < 0) {
            if (errno == EINTR) continue;
            throwErrno(what);
        }
        if (count == 0) break;
        used += static_cast<std::size_t>(count);
    }
    buffer.resize(used);
    // A buffer sized from the hint is full but for a byte; copying it to drop that byte would
    // cost a second buffer of the input's size.
    if (buffer.capacity() - used > used / 8) buffer.shrink_to_fit();
    return buffer;
}

} // namespace vellumark
