/*
 * Converts bytes to Base64 text and back through two tables, the second computed from the first at
 * compile time. Encoding packs three bytes into a 24-bit number and cuts it into four 6-bit
 * values; decoding reverses this and returns nullopt at the first character that breaks the strict
 * form.
 */
#include "base/base64.h"

#include <array>

namespace vellumark::base64 {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> makeReverse() {
    std::array<int, 256> table{};
    // Zero cannot mark a foreign character, since it is the value of 'A'.
    for (auto& entry : table) entry = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}

constexpr auto reverse = makeReverse();

} // namespace

std::string encode(ByteView data) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        for (int shift : {18, 12, 6, 0}) out.push_back(alphabet[(n >> shift) & 0x3F]);
    }
    std::size_t rest = data.size() - i;
    if (rest > 0) {
        std::uint32_t n = data[i] << 16;
        if (rest == 2) n |= data[i + 1] << 8;
        // One byte left over needs two characters and two bytes need three: 0x4D alone becomes
        // "TQ==".
        out.push_back(alphabet[(n >> 18) & 0x3F]);
        out.push_back(alphabet[(n >> 12) & 0x3F]);
        out.push_back(rest == 2 ? alphabet[(n >> 6) & 0x3F] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<Bytes> decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int j = 0; j < 4; ++j) {
            unsigned char c = static_cast<unsigned char>(text[i + j]);
            // Padding counts only in the last two places of the final group; elsewhere '=' fails
            // the table lookup below.
            if (c == '=' && last && j >= 2) {
                values[j] = 0;
                ++padding;
                continue;
            }
            // Once padding has begun only more padding may follow, so "AB=C" is refused.
            if (padding > 0 || reverse[c] < 0) return std::nullopt;
            values[j] = reverse[c];
        }
        std::uint32_t n = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (padding < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (padding < 1) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

} // namespace vellumark::base64
