/*
 * Checks the 128-byte ID3v1 trailer in both directions. The reading tests lay out bytes by offset
 * and let ID3::readV1 fill a Tags object that already holds values, so both overwritten and kept
 * fields show. The writing tests turn Tags into bytes with ID3::v1Tag, compare them field by
 * field, and once read the result back to show what the conversion loses.
 */
#include "id3/id3.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace vellumark;

namespace {

// A 128-byte trailer: "TAG", the given fields at their offsets, zero bytes elsewhere.
struct Trailer {
    Bytes bytes = Bytes(128, 0);
    Trailer() { put(0, "TAG"); }
    // There is no bounds check, so the offset plus the text length must not pass 128. The returned
    // reference lets calls chain.
    Trailer& put(std::size_t at, std::string_view latin1) {
        std::copy(latin1.begin(), latin1.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return *this;
    }
    Trailer& byte(std::size_t at, std::uint8_t value) {
        bytes[at] = value;
        return *this;
    }
};

std::string latin1Field(const Bytes& tag, std::size_t from, std::size_t length) {
    return std::string(tag.begin() + static_cast<std::ptrdiff_t>(from),
                       tag.begin() + static_cast<std::ptrdiff_t>(from + length));
}

} // namespace

TEST(ID3v1Read, FieldsAndLayoutVariants) {
    struct Case {
        const char* name;
        Trailer trailer;
        std::string comment;
        std::string track; // the record starts with track "keep"
        std::string genre;
    };
    // Thirty characters from offset 97 reach byte 126, so byte 125 holds '2' and not zero, and the
    // '3' in byte 126 is read as comment text instead of a track number.
    const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
    // A track counts only when byte 125 is zero and byte 126 is not; otherwise the earlier track
    // stays. Genre 191 still has a name, while 192 and 255 give an empty genre. A genre byte that
    // is not set is zero and so reads as Blues.
    const Case cases[] = {
        {"v1.1 with track", Trailer().put(97, "Hello").byte(126, 5).byte(127, 12), "Hello", "5",
         "Other"},
        {"v1.1 track 255", Trailer().put(97, "Hi").byte(126, 255).byte(127, 191), "Hi", "255",
         "Psybient"},
        {"no track byte", Trailer().put(97, "Short").byte(127, 0), "Short", "keep", "Blues"},
        {"v1.0 full comment", Trailer().put(97, thirty).byte(127, 255), thirty, "keep", ""},
        {"v1.1 comment stops at 125", Trailer().put(97, thirty.substr(0, 28)).byte(126, 9),
         thirty.substr(0, 28), "9", "Blues"},
        {"genre 192", Trailer().byte(127, 192), "", "keep", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tags tags;
        tags.track = "keep";
        tags.subtitle = "untouched";
        ID3::readV1(c.trailer.bytes, tags);
        EXPECT_EQ(tags.comment, c.comment);
        EXPECT_EQ(tags.track, c.track);
        EXPECT_EQ(tags.genre, c.genre);
        EXPECT_EQ(tags.subtitle, "untouched");
    }
}

TEST(ID3v1Read, TextFieldsEndAtZeroAndAreTrimmed) {
    Trailer trailer;
    // The album's length of 9 is given explicitly, as the literal would otherwise end at its inner
    // zero and the junk would not get into the trailer.
    trailer
        .put(3, "  Spaced Title \t      ")             // padded with spaces, not zeros
        .put(33, std::string(30, 'A'))                 // fills its 30 bytes, no terminator
        .put(63, std::string_view("Caf\xE9\0junk", 9)) // ISO-8859-1, ends at the first zero
        .put(93, "1999")
        .byte(127, 186);
    Tags tags;
    tags.title = "old";
    ID3::readV1(trailer.bytes, tags);
    EXPECT_EQ(tags.title, "Spaced Title");
    EXPECT_EQ(tags.artist, std::string(30, 'A'));
    EXPECT_EQ(tags.album, "Caf\u00E9");
    EXPECT_EQ(tags.year, "1999");
    EXPECT_EQ(tags.genre, "Podcast");
    EXPECT_EQ(tags.comment, "");
}

TEST(ID3v1Write, LayoutAndTextConversion) {
    Tags tags;
    tags.title = std::string(40, 'T');
    tags.artist = "Zo\u00EB \u6771\u4EAC"; // "ë" fits ISO-8859-1, the two CJK characters do not
    tags.album = "Album";
    tags.year = "\u00E92021-03-04";
    // Only 28 bytes are left for the comment, because byte 125 must be zero to mark byte 126 as
    // the track.
    tags.comment = std::string(28, 'c') + "overflow";
    const Bytes tag = ID3::v1Tag(tags);
    ASSERT_EQ(tag.size(), 128u);
    EXPECT_EQ(latin1Field(tag, 0, 3), "TAG");
    EXPECT_EQ(latin1Field(tag, 3, 30), std::string(30, 'T'));
    EXPECT_EQ(latin1Field(tag, 33, 30), std::string("Zo\xEB ??") + std::string(24, '\0'));
    EXPECT_EQ(latin1Field(tag, 63, 30), std::string("Album") + std::string(25, '\0'));
    EXPECT_EQ(latin1Field(tag, 93, 4), "\xE9"
                                       "202"); // four characters, not four UTF-8 bytes
    EXPECT_EQ(latin1Field(tag, 97, 28), std::string(28, 'c'));
    EXPECT_EQ(tag[125], 0);
    EXPECT_EQ(tag[126], 0);
    EXPECT_EQ(tag[127], 12);

    Tags read;
    ID3::readV1(tag, read);
    EXPECT_EQ(read.title, std::string(30, 'T'));
    EXPECT_EQ(read.artist, "Zo\u00EB ??");
    EXPECT_EQ(read.year, "\u00E9202");
    EXPECT_EQ(read.comment, std::string(28, 'c'));
    EXPECT_EQ(read.genre, "Other");
}

TEST(ID3v1Write, TrackAndGenreBytes) {
    struct Case {
        std::string value;
        std::uint8_t byte;
    };
    // The number is the first non-empty part between slashes, taken whole: "3a/4" gives 0 and does
    // not fall back to 4. Results are clamped to 0..255, but the twenty-digit number overflows and
    // gives 0, not 255.
    const Case tracks[] = {{"3/12", 3},
                           {"/12", 12},
                           {"//7/", 7},
                           {"999", 255},
                           {"255", 255},
                           {"-4", 0},
                           {"+6", 6},
                           {"", 0},
                           {"/", 0},
                           {"abc", 0},
                           {" 3", 0},
                           {"3a/4", 0},
                           {"99999999999999999999", 0}};
    for (const Case& c : tracks) {
        Tags tags;
        tags.track = c.value;
        EXPECT_EQ(ID3::v1Tag(tags)[126], c.byte) << '"' << c.value << '"';
    }
    // Case and surrounding blanks do not matter. Blues is 0, so a missing or unknown genre needs a
    // value of its own, 12, which reads back as Other.
    const Case genres[] = {{" podcast\t", 186}, {"PODCAST", 186}, {"Rock & Roll", 78},
                           {"Blues", 0},        {"", 12},         {"Unknown", 12}};
    for (const Case& c : genres) {
        Tags tags;
        tags.genre = c.value;
        EXPECT_EQ(ID3::v1Tag(tags)[127], c.byte) << '"' << c.value << '"';
    }
}
