/*
 * Checks the text helpers that repair UTF-8, trim, convert scalars, lowercase and parse integers.
 * The larger tests walk a local table pairing each input with its expected result. The checks are
 * non-fatal, so one wrong row still lets the later ones run.
 */
#include "base/text.h"

#include <gtest/gtest.h>

using namespace vellumark;

TEST(Text, RepairsInvalidUTF8) {
    const std::string fffd = "\uFFFD";
    // A cut-off sequence that was valid so far becomes one replacement, while bytes that cannot
    // form a valid sequence are replaced one by one. Literals are split before A and b because a
    // hex escape would take those letters as further digits.
    const std::pair<std::string, std::string> cases[] = {
        {"plain \u00E9 \u6771 \U0001F600", "plain \u00E9 \u6771 \U0001F600"},
        {"\xC3", fffd}, // truncated at the end
        {"\xE2\x82"
         "A",
         fffd + "A"}, // truncated sequence is one replacement
        {"\xF0\x9F\x98"
         "!",
         fffd + "!"},
        {"\xC0\xAF", fffd + fffd},                       // overlong
        {"\xE0\x80\xAF", fffd + fffd + fffd},            // overlong three-byte form
        {"\xED\xA0\x80", fffd + fffd + fffd},            // surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd}, // above U+10FFFF
        {"a\xFF"
         "b\x80",
         "a" + fffd + "b" + fffd},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [input, repaired] : cases) EXPECT_EQ(text::fromUTF8(input), repaired) << input;

    std::string out;
    // Both calls append to one string, so a value that is no scalar must add a replacement, not
    // nothing.
    text::appendUTF8(out, 0xD800);
    text::appendUTF8(out, 0x110000);
    EXPECT_EQ(out, fffd + fffd);
}

TEST(Text, TrimmingClasses) {
    struct Case {
        std::string input, spacesAndTabs, whitespaceAndNewlines, control;
    };
    // U+0085 is both a newline and a control character but U+2028 only a newline, so the control
    // column keeps the latter.
    const Case cases[] = {
        {" \t a b \t ", "a b", "a b", " \t a b \t "},
        {"\n a \r\n", "\n a \r\n", "a", " a "},
        {"\u00A0x\u3000", "x", "x", "\u00A0x\u3000"},
        {"\x01x\x7F", "\x01x\x7F", "\x01x\x7F", "x"},
        {"\u2028x\u0085", "\u2028x\u0085", "x", "\u2028x"},
        // format characters (zero width space, soft hyphen) count as control characters
        {"\u200Bx\u00AD", "\u200Bx\u00AD", "\u200Bx\u00AD", "x"},
        {"\t\n", "\n", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(text::trimSpacesAndTabs(c.input), c.spacesAndTabs);
        EXPECT_EQ(text::trimWhitespaceAndNewlines(c.input), c.whitespaceAndNewlines);
        EXPECT_EQ(text::trimControlCharacters(c.input), c.control);
    }
}

TEST(Text, ScalarsPrefixAndCase) {
    // The limit counts scalars, not bytes: these four take five bytes.
    EXPECT_EQ(text::prefixScalars("\u00E92021", 4), "\u00E9202");
    EXPECT_EQ(text::prefixScalars("ab", 5), "ab");
    EXPECT_EQ(text::scalars("a\u00E9\U0001F600"), U"a\u00E9\U0001F600");
    EXPECT_EQ(text::fromScalars(U"a\u00E9\U0001F600"), "a\u00E9\U0001F600");
    EXPECT_EQ(text::lowercased("\u00C0BC Hip-Hop \u0416"), "\u00E0bc hip-hop \u0436");
}

TEST(Text, ParseInteger) {
    const std::pair<std::string_view, std::optional<std::int64_t>> cases[] = {
        {"42", 42},
        {"+7", 7},
        {"-4", -4},
        {"007", 7},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"1.0", std::nullopt},
        {"0x10", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [input, expected] : cases) {
        std::int64_t value = 0;
        // The value is compared only after a successful parse; what a failure leaves in it is not
        // checked.
        const bool parsed = text::parseInteger(input, value);
        EXPECT_EQ(parsed ? std::optional(value) : std::nullopt, expected) << input;
    }
}
