/*
 * Turns a count of milliseconds into a clock time, cutting rather than rounding what is not shown:
 * 59,999 ms without `millis` gives 0:59.
 */
#include "clock_text.h"

#include <cstdio>

namespace vellumark::cli {

std::string clockText(std::int64_t ms, bool millis) {
    if (ms < 0) ms = 0;
    const long long hours = ms / 3'600'000;
    const int minutes = static_cast<int>(ms / 60'000 % 60);
    const int seconds = static_cast<int>(ms / 1000 % 60);
    const int fraction = static_cast<int>(ms % 1000);

    char text[48];
    int length = hours > 0
                     ? std::snprintf(text, sizeof text, "%lld:%02d:%02d", hours, minutes, seconds)
                     : std::snprintf(text, sizeof text, "%d:%02d", minutes, seconds);
    // Appended behind the text so far: 3,725,040 ms becomes 1:02:05 and then 1:02:05.040.
    if (millis && fraction != 0)
        length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                                ".%03d", fraction);
    return std::string(text, static_cast<std::size_t>(length));
}

} // namespace vellumark::cli
