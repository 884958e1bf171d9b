/*
 * Turns milliseconds into clock text with integer arithmetic, and clock text back into
 * milliseconds by summing in double and rounding once at the end. Parsing trims blanks, splits at
 * colons and hands each piece to wholePieceNumber; one bad piece rejects the whole text.
 */
#include "base/time_text.h"

#include <cctype>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vellumark::TimeText {

std::string format(std::int64_t ms, bool millis) {
    if (ms < 0) ms = 0;
    const long long hours = ms / 3'600'000;
    const int minutes = static_cast<int>(ms / 60'000 % 60);
    const int seconds = static_cast<int>(ms / 1000 % 60);
    const int fraction = static_cast<int>(ms % 1000);

    char text[48];
    int length = hours > 0
                     ? std::snprintf(text, sizeof text, "%lld:%02d:%02d", hours, minutes, seconds)
                     : std::snprintf(text, sizeof text, "%d:%02d", minutes, seconds);
    // The fraction keeps its leading zeros: 3,725,040 ms prints as 1:02:05.040.
    if (millis && fraction != 0)
        length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                                ".%03d", fraction);
    return std::string(text, static_cast<std::size_t>(length));
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The C locale's text-to-double conversion over the whole piece, whatever the process locale.
std::optional<double> wholePieceNumber(std::string_view piece) {
    // strtod would skip white space at the start; a piece must be the number alone.
    if (piece.empty() || std::isspace(static_cast<unsigned char>(piece.front())))
        return std::nullopt;
    // Created on the first call and kept for the life of the process. Under a locale with a
    // decimal comma, plain strtod would stop at the point in "1.5".
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t{});
    // strtod_l needs a terminating null, which a piece cut from a longer text does not have.
    const std::string text(piece);
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, cLocale);
    if (end != text.c_str() + text.size()) return std::nullopt;
    // Infinity passes here and is caught by the finite check in parse.
    if (std::isnan(value) || value < 0) return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int64_t> parse(std::string_view text) {
    text = trimmedBlanks(text);
    std::vector<std::string_view> pieces;
    for (std::size_t from = 0;;) {
        const std::size_t colon = text.find(':', from);
        // Empty text, or two colons in a row, yields an empty piece, which is refused as a number.
        pieces.push_back(text.substr(from, colon == std::string_view::npos ? colon : colon - from));
        if (colon == std::string_view::npos) break;
        from = colon + 1;
    }
    if (pieces.size() > 3) return std::nullopt;

    double total = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::optional<double> value = wholePieceNumber(pieces[i]);
        if (!value) return std::nullopt;
        const bool last = i + 1 == pieces.size();
        // Only the last piece may have a fraction: "1:00.5" is read, "1.5:00" is not.
        if (!last && *value != std::round(*value)) return std::nullopt;
        // Each further piece moves the sum up one unit: "1:02:03" runs 1, 62, 3723 and ends as
        // 3,723,000 ms.
        total = total * 60 + *value;
    }
    const double ms = std::round(total * 1000); // halves away from zero
    // 2^63 is exactly representable; anything from there on does not fit.
    if (!std::isfinite(ms) || ms >= 9'223'372'036'854'775'808.0) return std::nullopt;
    return static_cast<std::int64_t>(ms);
}

} // namespace vellumark::TimeText
