#pragma once

#include "base/bytes.h"

#include <memory>

namespace vellumark {

// Immutable bytes that copies share: an owned buffer, or a part of a larger buffer (what a file
// was read into, or a mapping of it) that `owner` keeps alive. Equality compares the bytes.
class SharedBytes {
public:
    SharedBytes() = default;
    // Takes the bytes without copying them.
    SharedBytes(Bytes bytes); // NOLINT(google-explicit-constructor): a buffer is shared bytes
    SharedBytes(std::shared_ptr<const void> owner, ByteView view)
        : owner_(std::move(owner)), view_(view) {}

    // A contiguous range, so it converts to a ByteView wherever one is wanted.
    const std::uint8_t* data() const { return view_.data(); }
    const std::uint8_t* begin() const { return view_.data(); }
    const std::uint8_t* end() const { return view_.data() + view_.size(); }
    std::size_t size() const { return view_.size(); }
    bool empty() const { return view_.empty(); }
    std::uint8_t operator[](std::size_t index) const { return view_[index]; }
    const std::shared_ptr<const void>& owner() const { return owner_; }

    // The bytes from `offset` on, sharing the same owner.
    SharedBytes from(std::size_t offset) const { return {owner_, view_.subspan(offset)}; }

    bool operator==(const SharedBytes& other) const;
    friend bool operator==(const SharedBytes& shared, ByteView bytes) {
        return shared == SharedBytes(nullptr, bytes);
    }

private:
    std::shared_ptr<const void> owner_;
    ByteView view_;
};

} // namespace vellumark
