#pragma once

#include "base/bytes.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vellumark {

// A read-only mapping of part of an open file that another program may cut short while it is
// read. Touching a page past the end of a file that shrank raises SIGBUS, which would stop the
// whole process (and lose every unsaved edit of the desktop program); here such pages read as
// zeros instead and the mapping remembers it, so whoever read it can refuse what it read.
class GuardedMapping {
public:
    // Maps [offset, offset + length) of `fd`. Null when it cannot be mapped (some file systems
    // cannot; and only so many mappings are guarded at once): the caller reads it instead.
    static std::unique_ptr<GuardedMapping> map(int fd, std::uint64_t offset, std::size_t length);
    ~GuardedMapping();
    GuardedMapping(const GuardedMapping&) = delete;
    GuardedMapping& operator=(const GuardedMapping&) = delete;

    ByteView bytes() const { return bytes_; }
    // True once a page of it was found cut off its file: some of bytes() read as zeros.
    bool damaged() const;

private:
    GuardedMapping(void* start, std::size_t length, std::size_t slot, ByteView bytes)
        : start_(start), length_(length), slot_(slot), bytes_(bytes) {}

    void* start_;
    std::size_t length_;
    std::size_t slot_;
    ByteView bytes_;
};

} // namespace vellumark
