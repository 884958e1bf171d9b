/*
 * Turns the time texts of chapter files into whole milliseconds and back, in integer arithmetic
 * throughout. Clock text is split at its colons; the last piece goes through the same reader as
 * plain seconds, and the pieces before it are added as minutes. Both readers return nothing for
 * text that does not fit or a time beyond maxMillis, while both writers treat a negative time as
 * 0.
 */
#include "chapters/chapter_times.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace vellumark::ChapterList {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// True for empty text as well, so callers test for emptiness themselves.
bool allDigits(std::string_view text) {
    for (char c : text)
        if (!isDigit(c)) return false;
    return true;
}

} // namespace

std::optional<std::int64_t> secondsToMillis(std::string_view text, bool exponent) {
    // The digits of the number and where its point sits among them; exact, so "0.0005" is
    // half a millisecond and rounds up, which a double cannot promise.
    std::string digits;
    // An index into `digits`, -1 until a point is seen. Scaling then only moves the index:
    // "1.5E-3" has digits "15" and point 1, which goes to -2 and, with the 3 for milliseconds,
    // back to 1. That leaves 1, and the 5 rounds it up to 2.
    long long point = -1;
    std::size_t at = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (isDigit(c)) {
            digits += c;
        } else if (c == '.' && point < 0) {
            point = static_cast<long long>(digits.size());
        } else {
            break;
        }
    }
    if (digits.empty()) return std::nullopt;
    if (point < 0) point = static_cast<long long>(digits.size());
    if (at < text.size()) {
        if (!exponent || (text[at] != 'e' && text[at] != 'E')) return std::nullopt;
        std::string_view power = text.substr(at + 1);
        const bool negative = power.starts_with('-');
        if (negative || power.starts_with('+')) power.remove_prefix(1);
        // Four digits at most keep stoll from throwing and bound the padding loop below, which
        // runs its full length for "0e9999".
        if (power.empty() || power.size() > 4 || !allDigits(power)) return std::nullopt;
        const long long shift = std::stoll(std::string(power));
        point += negative ? -shift : shift;
    }
    point += 3; // milliseconds

    // Testing after each digit means the value is at most maxMillis before the next multiplication
    // by ten, so it cannot overflow.
    std::int64_t millis = 0;
    for (long long i = 0; i < point && i < static_cast<long long>(digits.size()); ++i) {
        millis = millis * 10 + (digits[static_cast<std::size_t>(i)] - '0');
        if (millis > maxMillis) return std::nullopt;
    }
    for (long long i = static_cast<long long>(digits.size()); i < point; ++i) {
        millis *= 10;
        if (millis > maxMillis) return std::nullopt;
    }
    // The first dropped digit decides the rounding. A negative point means less than a tenth of a
    // millisecond, which stays 0.
    if (point >= 0 && point < static_cast<long long>(digits.size()) &&
        digits[static_cast<std::size_t>(point)] >= '5')
        ++millis;
    if (millis > maxMillis) return std::nullopt;
    return millis;
}

std::optional<std::int64_t> clockToMillis(std::string_view text, int minPieces) {
    // Counted before they are split, so a word of a million colons costs no list of pieces.
    const auto colons = std::count(text.begin(), text.end(), ':');
    if (colons + 1 < minPieces || colons > 2) return std::nullopt;
    std::array<std::string_view, 3> pieces;
    const int count = static_cast<int>(colons) + 1;
    for (std::size_t start = 0, i = 0; i < pieces.size(); ++i) {
        const std::size_t colon = text.find(':', start);
        pieces[i] = text.substr(start, colon - start);
        if (colon == std::string_view::npos) break;
        start = colon + 1;
    }

    std::string_view seconds = pieces[static_cast<std::size_t>(count - 1)];
    // Stricter than secondsToMillis: clock text needs a digit before the point and, if there is a
    // point, one after it, so ".25" and "2." are refused here.
    const std::string_view whole = seconds.substr(0, seconds.find('.'));
    if (whole.empty() || !allDigits(whole)) return std::nullopt;
    if (seconds.ends_with('.')) return std::nullopt;
    const auto secondsMillis = secondsToMillis(seconds);
    if (!secondsMillis) return std::nullopt;
    // A lone piece may be any number of seconds, such as "90"; after a colon it must stay below a
    // minute.
    if (count > 1 && (whole.size() > 2 || *secondsMillis >= 60'000)) return std::nullopt;

    // Also carries the hours: "1:02:03" gives 1, then 1 * 60 + 2 = 62 minutes, and in the end
    // 3,723,000 ms.
    std::int64_t minutes = 0;
    for (int i = 0; i + 1 < count; ++i) {
        const std::string_view piece = pieces[static_cast<std::size_t>(i)];
        const bool first = i == 0;
        if (piece.empty() || !allDigits(piece) || (!first && piece.size() > 2) || piece.size() > 12)
            return std::nullopt;
        const std::int64_t value = std::stoll(std::string(piece));
        if (!first && value >= 60) return std::nullopt;
        minutes = minutes * 60 + value;
    }
    // Compared before multiplying by 60,000, so the product stays in range.
    if (minutes > maxMillis / 60'000) return std::nullopt;
    const std::int64_t total = minutes * 60'000 + *secondsMillis;
    if (total > maxMillis) return std::nullopt;
    return total;
}

std::string fullClockText(std::int64_t ms) {
    if (ms < 0) ms = 0;
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02d:%02d.%03d",
                  static_cast<long long>(ms / 3'600'000), static_cast<int>(ms / 60'000 % 60),
                  static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
    return text;
}

std::string sixDecimalSecondsText(std::int64_t ms) {
    if (ms < 0) ms = 0;
    char text[48];
    std::snprintf(text, sizeof text, "%lld.%03d000", static_cast<long long>(ms / 1000),
                  static_cast<int>(ms % 1000));
    return text;
}

} // namespace vellumark::ChapterList
