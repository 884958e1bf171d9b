/*
 * Puts a buffer under shared ownership and compares contents, skipping the byte comparison when
 * both views start at the same address.
 */
#include "base/shared_bytes.h"

#include <algorithm>

namespace vellumark {

SharedBytes::SharedBytes(Bytes bytes) {
    auto buffer = std::make_shared<const Bytes>(std::move(bytes));
    // Stays valid because moving the pointer does not move the buffer.
    view_ = *buffer;
    owner_ = std::move(buffer);
}

bool SharedBytes::operator==(const SharedBytes& other) const {
    if (view_.size() != other.view_.size()) return false;
    return view_.data() == other.view_.data() || std::ranges::equal(view_, other.view_);
}

} // namespace vellumark
