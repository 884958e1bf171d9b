#pragma once

#include "base/bytes.h"

#include <cstddef>
#include <string>

namespace vellumark {

// The whole of an input the user names: a file, or standard input for "-". A regular file is
// refused by its size before a byte is read; anything else (a pipe, a device, a file of /proc)
// is read until it ends or until more than `limit` bytes came, so an input that never ends
// (/dev/zero) costs no more than `limit`. Throws std::system_error whose what() is
// "<path>: <reason>", with EFBIG ("File too large") for an input over the limit.
Bytes readInput(const std::string& path, std::size_t limit);

} // namespace vellumark
