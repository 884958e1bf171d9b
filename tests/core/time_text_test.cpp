/*
 * Checks both directions between milliseconds and clock text. Formatting yields one fixed shape
 * per value, while parsing accepts looser spellings, so the two tables are not mirror images. Text
 * that cannot be read gives an empty optional, which keeps it apart from a valid zero.
 */
#include "base/time_text.h"

#include <gtest/gtest.h>
#include <optional>

namespace vellumark {
namespace {

TEST(TimeText, FormatsMinutesBelowAnHourAndHoursFromAnHour) {
    struct Case {
        std::int64_t ms;
        bool millis;
        const char* text;
    };
    // Time is cut down, never rounded up: 754999 ms is 12 minutes and 34.999 seconds, shown as
    // 12:34. With millis set, the fraction still appears only when it is not zero. Hours run on
    // past 24.
    const Case cases[] = {
        {-5, false, "0:00"},
        {0, true, "0:00"},
        {5000, false, "0:05"},
        {59'999, false, "0:59"},
        {754'999, false, "12:34"},
        {3'599'999, false, "59:59"},
        {3'599'999, true, "59:59.999"},
        {3'600'000, true, "1:00:00"},
        {3'723'000, false, "1:02:03"},
        {90'000'000, false, "25:00:00"},
        {90'500, true, "1:30.500"},
        {90'050, true, "1:30.050"},
        {90'000, true, "1:30"},
        {3'723'007, true, "1:02:03.007"},
    };
    for (const Case& c : cases) EXPECT_EQ(TimeText::format(c.ms, c.millis), c.text) << c.ms;
}

TEST(TimeText, ParsesClockTextAndTurnsAwayEverythingElse) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> ms;
    };
    // Pieces may exceed 59 and simply add up: 99:99:99 is 356400 + 5940 + 99 seconds. Only the
    // last piece may carry a nonzero fraction, so 1.0:30 passes and 1.5:00 does not.
    const Case cases[] = {
        {"90", 90'000},
        {"1:30", 90'000},
        {" \t1:30 ", 90'000},
        {"1.0:30", 90'000},
        {"0:90", 90'000},
        {"1:75", 135'000},
        {"99:99:99", 362'439'000},
        {"1:30.5", 90'500},
        {"1:30.4996", 90'500},
        {"0.0005", 1}, // halves away from zero
        {"1:02:03", 3'723'000},
        {"0:00", 0},
        {".5", 500},
        {"5.", 5000},
        {"+1e2", 100'000},
        {"1 :30", std::nullopt}, // a piece ending in a blank
        {"1: 30", std::nullopt},
        {"1.5:00", std::nullopt},
        {"1:-5", std::nullopt},
        {"a:30", std::nullopt},
        {"1:30x", std::nullopt},
        {"1:", std::nullopt},
        {":30", std::nullopt},
        {"1:2:3:4", std::nullopt},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"infinity", std::nullopt},
        {"1e400", std::nullopt},
        {"9223372036854775.807", std::nullopt}, // rounds to 2^63 ms: one past the largest
        {"9000000000000000", 9'000'000'000'000'000'000},
        {"153722867280912:55", std::nullopt}, // minutes beyond 64-bit milliseconds
    };
    // The quotes make empty and blank inputs visible in a failure message.
    for (const Case& c : cases) EXPECT_EQ(TimeText::parse(c.text), c.ms) << '"' << c.text << '"';
}

} // namespace
} // namespace vellumark
