#pragma once

#include <cstdint>
#include <string>

namespace vellumark::cli {

// Milliseconds as "m:ss" below one hour and "h:mm:ss" from one hour; with `millis`, a
// fraction ".mmm" follows when the time is not whole seconds. Negative times show as 0:00.
std::string clockText(std::int64_t ms, bool millis = false);

} // namespace vellumark::cli
