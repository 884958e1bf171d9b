#pragma once

#include <cstdint>
#include <sys/stat.h>

namespace vellumark {

// Which file was read and how it was then: a save compares it with the file it is about to
// write, so that another program's change in between is refused rather than undone.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    static FileStamp of(const struct stat& status) {
        return {static_cast<std::uint64_t>(status.st_dev),
                static_cast<std::uint64_t>(status.st_ino),
                static_cast<std::int64_t>(status.st_size),
                static_cast<std::int64_t>(status.st_mtim.tv_sec),
                static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
    }
    bool operator==(const FileStamp&) const = default;
};

} // namespace vellumark
