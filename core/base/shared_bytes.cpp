#include "base/shared_bytes.h"

#include <algorithm>
#include <functional>

namespace vellumark {

SharedBytes::SharedBytes(Bytes bytes) {
    auto buffer = std::make_shared<const Bytes>(std::move(bytes));
    view_ = *buffer;
    owner_ = std::move(buffer);
}

SharedBytes SharedBytes::shareOrCopy(const std::shared_ptr<const void>& owner, ByteView whole,
                                     ByteView part) {
    // Pointers into different buffers are ordered with std::less, which is total.
    const std::less<const std::uint8_t*> before;
    const bool inside = !before(part.data(), whole.data()) &&
                        !before(whole.data() + whole.size(), part.data() + part.size());
    if (owner && inside) return {owner, part};
    return Bytes(part.begin(), part.end());
}

bool SharedBytes::operator==(const SharedBytes& other) const {
    if (view_.size() != other.view_.size()) return false;
    return view_.data() == other.view_.data() || std::ranges::equal(view_, other.view_);
}

} // namespace vellumark
