/*
 * Checks how ID3 text bytes become UTF-8 strings, from a single decode, through finding a
 * terminator, to joining the strings of a whole text frame. The decode table passes raw bytes and
 * an encoding number straight in. The frame tests instead put that number in the first payload
 * byte and let the reader split and decode what follows. Damaged input is expected to give a
 * usable string, not an error.
 */
#include "id3/id3.h"
#include "id3_builder.h"

#include <gtest/gtest.h>

using namespace vellumark;
using namespace vellumark::test::id3;

namespace {

struct DecodeCase {
    const char* name;
    Bytes bytes;
    std::uint8_t encoding;
    std::string expected;
};

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesRepairedUTF8) {
    const DecodeCase& c = GetParam();
    EXPECT_EQ(ID3::decode(c.bytes, c.encoding), c.expected);
}

// Each name becomes part of a test name, so it must be unique and hold only letters, digits or
// underscores. The lone high surrogate literal is split in two because the hex escape would
// otherwise take the following b as another digit.
INSTANTIATE_TEST_SUITE_P(
    Encodings, Decode,
    testing::Values(DecodeCase{"Latin1", {'C', 'a', 'f', 0xE9}, 0, "Café"},
                    DecodeCase{"Latin1KeepsZeroBytes", {'a', 0, 'b'}, 0, std::string("a\0b", 3)},
                    DecodeCase{"HighEncodingIsLatin1", {0xE9}, 200, "é"},
                    DecodeCase{"UTF16WithLittleEndianMark", concat({{0xFF, 0xFE}, utf16(u"Zoë")}),
                               1, "Zoë"},
                    DecodeCase{"UTF16WithBigEndianMark",
                               concat({{0xFE, 0xFF}, utf16(u"東京", true)}), 1, "東京"},
                    DecodeCase{"UTF16WithoutMarkIsLittleEndian", utf16(u"Hi"), 1, "Hi"},
                    DecodeCase{"UTF16SingleByteIsEmpty", {0x41}, 1, ""},
                    DecodeCase{"UTF16OddFinalByteIgnored", concat({utf16(u"AB"), {0x43}}), 1, "AB"},
                    DecodeCase{"UTF16SurrogatePair", utf16(u"\U0001F399"), 1, "\U0001F399"},
                    DecodeCase{"UTF16LoneHighSurrogate",
                               utf16(u"a\xD800"
                                     u"b"),
                               1, "a\uFFFDb"},
                    DecodeCase{"UTF16LoneLowSurrogate", utf16(u"\xDC00"), 1, "\uFFFD"},
                    DecodeCase{"UTF16HighSurrogateAtEnd", utf16(u"\xD83C"), 1, "\uFFFD"},
                    DecodeCase{"UTF16BigEndian", utf16(u"Ночь", true), 2, "Ночь"},
                    DecodeCase{"UTF16BigEndianKeepsMark", concat({{0xFE, 0xFF}, utf16(u"A", true)}),
                               2, "\uFEFFA"},
                    DecodeCase{"UTF8", bytesOf("Épisode — 東京"), 3, "Épisode — 東京"},
                    DecodeCase{"UTF8InvalidRepaired", {'a', 0xC3, 'b', 0xFF}, 3, "a\uFFFDb\uFFFD"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(Terminated, FindsTheEncodingsTerminator) {
    using Ends = std::pair<std::size_t, std::size_t>;
    const Bytes latin = {0, 'a', 'b', 0, 'c'};
    EXPECT_EQ(ID3::terminated(latin, 1, 0), (Ends{3, 4}));
    EXPECT_EQ(ID3::terminated(latin, 4, 3), (Ends{5, 5})); // no terminator: runs to the end
    EXPECT_EQ(ID3::terminated(latin, 9, 0), (Ends{5, 5})); // start past the end
    // 'A' 00 00 'B' 00 00 little-endian: the zero pair straddling the units is not a terminator.
    const Bytes wide = {1, 'A', 0, 0, 'B', 0, 0, 0};
    // Units are counted from the start offset: bytes 1-2, 3-4, then 5-6. The zeros at 2-3 belong
    // to different units, so the terminator is at 5 and the next string starts at 7.
    EXPECT_EQ(ID3::terminated(wide, 1, 1), (Ends{5, 7}));
    EXPECT_EQ(ID3::terminated(wide, 1, 2), (Ends{5, 7}));
    const Bytes unterminated = {1, 'A', 0, 0};
    EXPECT_EQ(ID3::terminated(unterminated, 1, 1), (Ends{4, 4}));
}

TEST(TextFrame, JoinsNonEmptyStrings) {
    EXPECT_EQ(ID3::text({}), "");
    EXPECT_EQ(ID3::text(Bytes{0}), "");
    EXPECT_EQ(ID3::text(textPayload("Rock")), "Rock");
    EXPECT_EQ(ID3::text(concat({textPayload("Rock"), {0, 0}})), "Rock");
    EXPECT_EQ(ID3::text(concat({textPayload("a"), {0, 0}, bytesOf("b")})), "a / b");

    // Both strings carry their own byte-order mark, the first little-endian and the second
    // big-endian, so the byte order has to be chosen again after each terminator.
    const Bytes twoWide =
        concat({{1, 0xFF, 0xFE}, utf16(u"Ana"), {0, 0, 0xFE, 0xFF}, utf16(u"Zoë", true), {0, 0}});
    EXPECT_EQ(ID3::text(twoWide), "Ana / Zoë");
    // A string of only a byte-order mark is empty and dropped.
    EXPECT_EQ(ID3::text(concat({{1, 0xFF, 0xFE, 0, 0, 0xFF, 0xFE}, utf16(u"x")})), "x");
}

} // namespace
