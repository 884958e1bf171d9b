#pragma once

#include "base/bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace vellumark::base64 {

// Standard alphabet with "=" padding, no line breaks.
std::string encode(ByteView data);

// Strict: standard alphabet, padded to a multiple of four, no white space or line breaks.
std::optional<Bytes> decode(std::string_view text);

} // namespace vellumark::base64
