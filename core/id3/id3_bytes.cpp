// Byte and Latin-1 helpers shared by the ID3 and MP4 sides.
#include "id3/id3.h"
#include "base/text.h"

namespace vellumark::ID3 {

// Converts between UTF-8 text and Latin-1 bytes and lays 32-bit numbers out as four bytes, highest
// first. Scalars above 255 have no Latin-1 byte and become '?', so that direction can lose
// characters.
std::string latin1(ByteView bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::uint8_t byte : bytes) text::appendUTF8(out, byte);
    return out;
}

Bytes latin1Bytes(std::string_view utf8) {
    Bytes out;
    out.reserve(utf8.size());
    for (char32_t scalar : text::scalars(utf8))
        out.push_back(scalar < 256 ? static_cast<std::uint8_t>(scalar) : std::uint8_t{'?'});
    return out;
}

Bytes be32bytes(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

// Seven bits go into each byte, so 257 becomes 00 00 02 01; bits above the lowest 28 are dropped.
Bytes syncsafeBytes(std::uint32_t value) {
    return {static_cast<std::uint8_t>((value >> 21) & 0x7F),
            static_cast<std::uint8_t>((value >> 14) & 0x7F),
            static_cast<std::uint8_t>((value >> 7) & 0x7F), static_cast<std::uint8_t>(value & 0x7F)};
}

} // namespace vellumark::ID3
