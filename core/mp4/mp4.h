#pragma once

#include "model/bytes.h"

#include <cstdint>
#include <string>

namespace vellumark::MP4 {

std::uint32_t u32(ByteView data, std::size_t at);
// Four bytes as four Latin-1 characters (0xA9 becomes "©"); "" past the end.
std::string typeString(ByteView data, std::size_t at);
// True when the buffer is an MP4 container: at least 12 bytes, "ftyp" at offset 4.
bool looksLikeMP4(ByteView data);

} // namespace vellumark::MP4
