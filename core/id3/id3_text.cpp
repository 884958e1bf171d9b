// ID3v2 text encodings: decoding strings by their encoding byte and finding their ends.
#include "base/text.h"
#include "id3/id3.h"

#include <string_view>

namespace vellumark::ID3 {

namespace {

// Decodes strings by their encoding byte and finds where each one ends. text combines the two:
// terminated cuts the payload into strings and decode turns each into UTF-8.
bool isUTF16(std::uint8_t encoding) {
    return encoding == 1 || encoding == 2;
}

} // namespace

std::string decode(ByteView bytes, std::uint8_t encoding) {
    switch (encoding) {
    case 1:
        return text::fromUTF16WithBOM(bytes);
    case 2:
        return text::fromUTF16(bytes, true);
    case 3:
        return text::fromUTF8(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    // Covers encoding 0 as well as any unknown value.
    default:
        return text::latin1(bytes);
    }
}

std::pair<std::size_t, std::size_t> terminated(ByteView payload, std::size_t from,
                                               std::uint8_t encoding) {
    const std::size_t size = payload.size();
    if (from >= size) return {size, size};
    if (isUTF16(encoding)) {
        // Steps in whole 16-bit units, so the zeros in 01 00 00 41 do not end the string. Without
        // a terminator both results are the payload size.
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
        // Empty strings are skipped, so 00 "A" 00 "B" 00 gives "A / B" without a trailing
        // separator.
        if (!part.empty()) {
            if (!joined.empty()) joined += " / ";
            joined += part;
        }
        pos = next;
    }
    return joined;
}

} // namespace vellumark::ID3
