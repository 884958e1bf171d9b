// ID3v2 text encodings: decoding strings by their encoding byte and finding their ends.
#include "id3/id3.h"
#include "base/text.h"

#include <string_view>

namespace vellumark::ID3 {

namespace {

bool isUTF16(std::uint8_t encoding) {
    return encoding == 1 || encoding == 2;
}

// Whole 2-byte units only; an odd final byte is ignored. Lone surrogates become U+FFFD
// (appendUTF8 repairs them).
std::string utf16(ByteView bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t i) -> char32_t {
        const std::uint8_t a = bytes[2 * i], b = bytes[2 * i + 1];
        return bigEndian ? (char32_t{a} << 8) | b : (char32_t{b} << 8) | a;
    };
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
            const char32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        text::appendUTF8(out, c);
    }
    return out;
}

} // namespace

std::string decode(ByteView bytes, std::uint8_t encoding) {
    switch (encoding) {
    case 1: {
        // The byte-order mark picks the order; without one little-endian is assumed.
        if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
            return utf16(bytes.subspan(2), true);
        if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
            return utf16(bytes.subspan(2), false);
        return utf16(bytes, false);
    }
    case 2:
        return utf16(bytes, true);
    case 3:
        return text::fromUTF8(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    default:
        return latin1(bytes);
    }
}

std::pair<std::size_t, std::size_t> terminated(ByteView payload, std::size_t from,
                                               std::uint8_t encoding) {
    const std::size_t size = payload.size();
    if (from >= size) return {size, size};
    if (isUTF16(encoding)) {
        for (std::size_t p = from; size - p >= 2; p += 2)
            if (payload[p] == 0 && payload[p + 1] == 0) return {p, p + 2};
        return {size, size};
    }
    for (std::size_t p = from; p < size; ++p)
        if (payload[p] == 0) return {p, p + 1};
    return {size, size};
}

std::string text(ByteView payload) {
    if (payload.empty()) return {};
    const std::uint8_t encoding = payload[0];
    std::string joined;
    for (std::size_t pos = 1; pos < payload.size();) {
        const auto [end, next] = terminated(payload, pos, encoding);
        const std::string part = decode(payload.subspan(pos, end - pos), encoding);
        if (!part.empty()) {
            if (!joined.empty()) joined += " / ";
            joined += part;
        }
        pos = next;
    }
    return joined;
}

} // namespace vellumark::ID3
