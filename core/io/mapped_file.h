#pragma once

#include "base/bytes.h"
#include "io/guarded_mapping.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace vellumark {

// The complete bytes of a file, valid while the object lives.
//
// A regular, non-empty file is mapped read-only, so only the pages a reader touches are
// loaded: an MP3 reader that looks at the tag and the first audio frames costs the same for
// 5 MB as for 500 MB. Anything else that can be read (pipes, character devices, empty files,
// files of /proc that report no size) is read into memory. Failures throw std::system_error
// whose what() is "<path>: <reason>" and whose code() carries the errno. A file cut short while
// it is mapped does not stop the process: the missing bytes read as zeros and damaged() says so.
class MappedFile {
public:
    // Plain reading stops with EFBIG beyond this many bytes, so a device that never ends
    // (/dev/zero) fails instead of filling the memory.
    static constexpr std::size_t defaultReadLimit = std::size_t{1} << 31;

    explicit MappedFile(const std::filesystem::path& path,
                        std::size_t readLimit = defaultReadLimit);
    // The bytes of the file open as `fd`, which `status` describes; `path` names it in errors.
    MappedFile(int fd, const struct stat& status, const std::filesystem::path& path,
               std::size_t readLimit = defaultReadLimit);

    ByteView bytes() const { return mapping_ ? mapping_->bytes() : ByteView(buffer_); }
    std::size_t size() const { return bytes().size(); }
    bool isMapped() const { return mapping_ != nullptr; }
    // True when the file was cut short while mapped: some of bytes() were not the file's.
    bool damaged() const { return mapping_ && mapping_->damaged(); }

private:
    void load(int fd, const struct stat& status, const std::filesystem::path& path,
              std::size_t readLimit);

    std::unique_ptr<GuardedMapping> mapping_;
    Bytes buffer_;
};

} // namespace vellumark
