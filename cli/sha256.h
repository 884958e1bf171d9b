#pragma once

#include "base/bytes.h"

#include <string>

namespace vellumark::cli {

// The SHA-256 digest of the bytes as 64 lower-case hex digits.
std::string sha256Hex(ByteView bytes);

} // namespace vellumark::cli
