#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumark::TimeText {

// Milliseconds as clock text: "m:ss" below one hour, "h:mm:ss" from one hour (hours not
// wrapped at 24); with `millis`, ".mmm" follows when the time is not whole seconds.
// Negative times show as 0:00.
std::string format(std::int64_t ms, bool millis = false);

// Clock text back to milliseconds: "h:mm:ss", "m:ss" or seconds, each piece a plain decimal
// number (the last may have a fraction), pieces not range-checked. Absent for anything else,
// and for totals that are not finite or do not fit a signed 64-bit millisecond count.
std::optional<std::int64_t> parse(std::string_view text);

// What a field tells the user when `parse` turns its text away.
inline constexpr std::string_view rejection = "Use h:mm:ss, m:ss or seconds.";

} // namespace vellumark::TimeText
