#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellumark {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Big-endian readers shared by every format. A read that does not fit inside the buffer
// yields 0, so callers can check a range once and read freely inside it.
inline bool fits(ByteView data, std::size_t at, std::size_t count) {
    return at <= data.size() && count <= data.size() - at;
}

inline std::uint32_t readBE(ByteView data, std::size_t at, std::size_t width) {
    if (!fits(data, at, width)) return 0;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | data[at + i];
    return value;
}

inline std::uint16_t be16(ByteView data, std::size_t at) {
    return static_cast<std::uint16_t>(readBE(data, at, 2));
}
inline std::uint32_t be24(ByteView data, std::size_t at) {
    return readBE(data, at, 3);
}
inline std::uint32_t be32(ByteView data, std::size_t at) {
    return readBE(data, at, 4);
}

inline std::uint64_t be64(ByteView data, std::size_t at) {
    if (!fits(data, at, 8)) return 0;
    return (std::uint64_t{be32(data, at)} << 32) | be32(data, at + 4);
}

// Four bytes of seven bits each, most significant first.
inline std::uint32_t syncsafe32(ByteView data, std::size_t at) {
    if (!fits(data, at, 4)) return 0;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value = (value << 7) | (data[at + i] & 0x7F);
    return value;
}

// Whether `part` lies inside `whole` (std::less orders pointers into different buffers too).
inline bool liesWithin(ByteView part, ByteView whole) {
    const std::less<const std::uint8_t*> before;
    return !before(part.data(), whole.data()) &&
           !before(whole.data() + whole.size(), part.data() + part.size());
}

// The bytes [from, to) clamped to the buffer.
inline ByteView slice(ByteView data, std::size_t from, std::size_t to) {
    if (to > data.size()) to = data.size();
    if (from > to) from = to;
    return data.subspan(from, to - from);
}

// Big-endian writers, the counterparts of be32 and syncsafe32.
inline Bytes be32bytes(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

inline Bytes syncsafeBytes(std::uint32_t value) {
    return {static_cast<std::uint8_t>((value >> 21) & 0x7F),
            static_cast<std::uint8_t>((value >> 14) & 0x7F),
            static_cast<std::uint8_t>((value >> 7) & 0x7F),
            static_cast<std::uint8_t>(value & 0x7F)};
}

inline void append(Bytes& out, ByteView bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void append(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

inline bool startsWith(ByteView data, std::size_t at, std::string_view ascii) {
    if (!fits(data, at, ascii.size())) return false;
    for (std::size_t i = 0; i < ascii.size(); ++i)
        if (data[at + i] != static_cast<std::uint8_t>(ascii[i])) return false;
    return true;
}

} // namespace vellumark
