/*
 * Checks clockText against a table of millisecond counts, with and without the milliseconds shown.
 */
#include "clock_text.h"

#include <gtest/gtest.h>

using vellumark::cli::clockText;

TEST(ClockText, MinutesBelowAnHourAndHoursFromAnHour) {
    struct Case {
        std::int64_t ms;
        bool millis;
        const char* text;
    };
    // Negative times clamp to zero. Hidden milliseconds are cut, not rounded: 754'999 is 12
    // minutes, 34 seconds and 999 ms, giving 12:34.
    const Case cases[] = {
        {-5, false, "0:00"},           {0, true, "0:00"},
        {5000, false, "0:05"},         {754'999, false, "12:34"},
        {3'599'999, false, "59:59"},   {3'600'000, false, "1:00:00"},
        {3'723'000, false, "1:02:03"}, {90'000'000, false, "25:00:00"},
        {90'500, true, "1:30.500"},    {90'050, true, "1:30.050"},
        {90'000, true, "1:30"},        {3'723'007, true, "1:02:03.007"},
    };
    for (const Case& c : cases) EXPECT_EQ(clockText(c.ms, c.millis), c.text) << c.ms;
}
