#pragma once

#include "io/byte_source.h"
#include "io/file_descriptor.h"
#include "io/file_stamp.h"
#include "io/guarded_mapping.h"

#include <filesystem>
#include <vector>

namespace vellumark {

// A file read a part at a time with pread into reused buffers, for the readers: a tag editor
// looks at a few hundred kilobytes of a file of many megabytes, and on virtual machines every
// page of a fresh mapping costs more than copying it. A regular file's bytes are read as the
// readers ask for them; anything else that can be read (pipes, character devices, empty files,
// files of /proc that report no size) is read whole at once.
class FileSource final : public ByteSource {
public:
    // Reading a pipe or device stops with EFBIG beyond this many bytes, so a device that never
    // ends (/dev/zero) fails instead of filling the memory.
    static constexpr std::size_t defaultReadLimit = std::size_t{1} << 31;

    // Opens `path`. With `sharing`, the pieces come with an owner, so a reader keeps its cover
    // in the buffer it was read into instead of copying it. Failures, here and in read(), throw
    // std::system_error whose what() is "<path>: <reason>".
    FileSource(const std::filesystem::path& path, bool sharing,
               std::size_t readLimit = defaultReadLimit);

    std::uint64_t size() const override { return size_; }
    Piece read(std::uint64_t offset, std::uint64_t length) override;
    // True when the file was cut short while it was read, so some bytes read were not there.
    bool changedWhileRead() const;
    // The file as it was opened.
    const FileStamp& stamp() const { return stamp_; }

private:
    struct Held {
        std::uint64_t offset;
        ByteView bytes;
        std::shared_ptr<const void> owner;
    };

    Held fetch(std::uint64_t offset, std::uint64_t length);
    bool isMapped(const Held& held) const;

    std::filesystem::path path_;
    FileDescriptor file_;
    std::uint64_t size_ = 0;
    bool sharing_;
    int readsAhead_ = 0;
    bool shrank_ = false;
    FileStamp stamp_;
    std::vector<Held> pieces_;
    std::vector<const GuardedMapping*> mappings_; // those of pieces_ that are mapped
};

} // namespace vellumark
