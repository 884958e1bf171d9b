#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The time syntaxes of the chapter formats, as whole milliseconds (rounded, halves away from
// zero). Clock text for people is TimeText's job; these are file syntaxes.
namespace vellumark::ChapterList {

// Times beyond this (about 31,700 years) are refused, so no arithmetic can overflow.
constexpr std::int64_t maxMillis = 1'000'000'000'000'000;

// A non-negative decimal number of seconds: "90", "1.5", ".25", "2." and, with
// `exponent`, "1e2" or "1.5E-3". Nothing for anything else.
std::optional<std::int64_t> secondsToMillis(std::string_view text, bool exponent = false);

// Clock text of one to three pieces: "s[.f]", "m:ss[.f]" or "h:mm:ss[.f]"; minutes and
// seconds after a colon have one or two digits and stay below 60, hours are not limited.
// Fewer than `minPieces` pieces is refused.
std::optional<std::int64_t> clockToMillis(std::string_view text, int minPieces = 1);

// "HH:MM:SS.mmm" with at least two digits of hours (past 24 hours too).
std::string fullClockText(std::int64_t ms);

// Seconds with six digits after the point, as Audacity writes them: "12.500000".
std::string sixDecimalSecondsText(std::int64_t ms);

} // namespace vellumark::ChapterList
