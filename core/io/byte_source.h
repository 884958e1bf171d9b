#pragma once

#include "base/bytes.h"

#include <cstdint>
#include <memory>

namespace vellumark {

// Some of a source's bytes, and who keeps them alive beyond the source.
struct Piece {
    ByteView bytes;
    // Set when a reader may keep `bytes` by holding it (a record's cover); null when a reader
    // must copy what it keeps.
    std::shared_ptr<const void> owner;
};

// Where the readers find a file's bytes: all of them in memory, or an open file read a part at
// a time, so a reader pays for the tag it looks at and not for the audio around it.
class ByteSource {
public:
    virtual ~ByteSource() = default;

    virtual std::uint64_t size() const = 0;
    // The bytes [offset, offset + length), fewer where the source ends and none past it. They
    // stay valid while the source lives.
    virtual Piece read(std::uint64_t offset, std::uint64_t length) = 0;
};

// Bytes already in memory. With an `owner` that keeps them alive, readers share them.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(ByteView data, std::shared_ptr<const void> owner = {})
        : data_(data), owner_(std::move(owner)) {}

    std::uint64_t size() const override { return data_.size(); }
    Piece read(std::uint64_t offset, std::uint64_t length) override {
        const std::uint64_t from = offset < data_.size() ? offset : data_.size();
        const std::uint64_t count = length < data_.size() - from ? length : data_.size() - from;
        return {data_.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(count)),
                owner_};
    }

private:
    ByteView data_;
    std::shared_ptr<const void> owner_;
};

} // namespace vellumark
