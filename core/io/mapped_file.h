#pragma once

#include "base/bytes.h"

#include <cstddef>
#include <filesystem>

namespace vellumark {

// The complete bytes of a file, valid while the object lives.
//
// A regular, non-empty file is mapped read-only, so only the pages a reader touches are
// loaded: an MP3 reader that looks at the tag and the first audio frames costs the same for
// 5 MB as for 500 MB. Anything else that can be read (pipes, character devices, empty files,
// files of /proc that report no size) is read into memory. Failures throw std::system_error
// whose what() is "<path>: <reason>" and whose code() carries the errno.
class MappedFile {
public:
    // Plain reading stops with EFBIG beyond this many bytes, so a device that never ends
    // (/dev/zero) fails instead of filling the memory.
    static constexpr std::size_t defaultReadLimit = std::size_t{1} << 31;

    explicit MappedFile(const std::filesystem::path& path,
                        std::size_t readLimit = defaultReadLimit);
    ~MappedFile();

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    ByteView bytes() const { return mapping_ ? ByteView(mapping_, size_) : ByteView(buffer_); }
    std::size_t size() const { return bytes().size(); }
    bool isMapped() const { return mapping_ != nullptr; }

private:
    void release() noexcept;

    const std::uint8_t* mapping_ = nullptr;
    std::size_t size_ = 0;
    Bytes buffer_;
};

} // namespace vellumark
