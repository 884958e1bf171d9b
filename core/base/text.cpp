/*
 * Converts text between UTF-8, scalars, Latin-1 and UTF-16, and trims, lowercases and parses it.
 * UTF-8 is decoded by nextScalar and written by appendUTF8, and both put U+FFFD in place of what
 * is invalid, so a pass through the two repairs bad input. The decoding loops rely on nextScalar
 * moving the position forward by at least one byte on each call.
 */
#include "base/text.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utf8proc.h>

namespace vellumark::text {

void appendUTF8(std::string& out, char32_t c) {
    // Surrogates and values above U+10FFFF have no valid UTF-8 form, so they are replaced before
    // the length is chosen.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = replacementCharacter;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // U+00E9, for example, becomes C3 A9: the top bits 3 go into the lead byte and the low six
        // bits 0x29 into the next.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

namespace {

// Decodes one scalar at `pos`, advancing it; an invalid sequence yields U+FFFD and skips
// one byte, or the maximal valid prefix of a truncated sequence.
char32_t nextScalar(std::string_view s, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    // The caller must make sure that `pos` is inside the text; it is not checked here.
    std::uint8_t lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    // These limits apply to the second byte only; later bytes may be anything from 0x80 to 0xBF.
    std::uint8_t lowest = 0x80, highest = 0xBF;
    // C0 and C1 could only begin overlong forms, so they fall through to the invalid case.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        // A lower second byte would be an overlong form of something below U+0800.
        if (lead == 0xE0) lowest = 0xA0;
        // A higher second byte would encode a surrogate.
        if (lead == 0xED) highest = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        // The same two guards for four bytes: nothing below U+10000 here, nothing above U+10FFFF
        // in the next line.
        if (lead == 0xF0) lowest = 0x90;
        if (lead == 0xF4) highest = 0x8F;
    } else {
        ++pos;
        return replacementCharacter;
    }
    std::size_t i = 1;
    for (; i < length; ++i) {
        if (pos + i >= s.size()) break;
        std::uint8_t b = byte(pos + i);
        if (b < (i == 1 ? lowest : 0x80) || b > (i == 1 ? highest : 0xBF)) break;
        value = (value << 6) | (b & 0x3F);
    }
    // Skips only the bytes that fitted. E2 82 41 gives one U+FFFD for the first two bytes, and 41
    // is then read as "A".
    pos += i;
    return i == length ? value : replacementCharacter;
}

bool isSpaceOrTab(char32_t c) {
    // Tab is a control character in Unicode, not a space separator, so it needs its own test.
    return c == '\t' || utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_ZS;
}

bool isWhitespaceOrNewline(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    auto category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL ||
           category == UTF8PROC_CATEGORY_ZP;
}

// Control characters in the wide sense: C0/C1 controls and format characters (soft hyphen,
// zero-width joiners, byte-order marks).
bool isControl(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    return utf8proc_category(static_cast<utf8proc_int32_t>(c)) == UTF8PROC_CATEGORY_CF;
}

// Finds the bytes of the kept part in one pass instead of decoding the whole text into scalars,
// which would cost four bytes for each byte of a long line.
template <typename Predicate> std::string trim(std::string_view utf8, Predicate drop) {
    // These starting values make begin >= end when every scalar is dropped, which also covers
    // empty text.
    std::size_t begin = utf8.size(), end = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        const std::size_t at = pos;
        if (drop(nextScalar(utf8, pos))) continue;
        // Only the first and last kept scalars matter, so dropped ones between them survive: " a b
        // " ends with begin 1 and end 4.
        begin = std::min(begin, at);
        end = pos;
    }
    if (begin >= end) return {};
    // The kept bytes may still hold invalid sequences, which this turns into U+FFFD.
    return fromUTF8(utf8.substr(begin, end - begin));
}

} // namespace

std::string fromUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) appendUTF8(out, nextScalar(bytes, pos));
    return out;
}

std::u32string scalars(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) out.push_back(nextScalar(utf8, pos));
    return out;
}

std::string fromScalars(std::u32string_view scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (char32_t c : scalars) appendUTF8(out, c);
    return out;
}

// Cuts between scalars, never inside one, and copies the bytes as they are without repairing them.
std::string prefixScalars(std::string_view utf8, std::size_t count) {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < count && pos < utf8.size(); ++n) nextScalar(utf8, pos);
    return std::string(utf8.substr(0, pos));
}

std::string trimSpacesAndTabs(std::string_view utf8) {
    return trim(utf8, isSpaceOrTab);
}
std::string trimWhitespaceAndNewlines(std::string_view utf8) {
    return trim(utf8, isWhitespaceOrNewline);
}
std::string trimControlCharacters(std::string_view utf8) {
    return trim(utf8, isControl);
}

// Maps scalar by scalar, so the number of scalars stays the same and neighbouring letters have no
// influence.
std::string lowercased(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (char32_t c : scalars(utf8))
        appendUTF8(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
    return out;
}

bool parseInteger(std::string_view text, std::int64_t& value) {
    if (!text.empty() && text.front() == '+') {
        // from_chars takes a leading "-" but not "+", so the plus is removed here. The next check
        // stops "+-5" from passing as -5.
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return false;
    }
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing characters and out-of-range numbers both fail. `value` may already be written when
    // "12a" is refused, so use it only after true.
    return error == std::errc() && end == text.data() + text.size();
}

std::string latin1(ByteView bytes) {
    std::string out;
    out.reserve(bytes.size());
    // A Latin-1 byte is its own scalar number; from 0x80 up it takes two bytes in UTF-8.
    for (std::uint8_t byte : bytes) appendUTF8(out, byte);
    return out;
}

Bytes latin1Bytes(std::string_view utf8) {
    Bytes out;
    out.reserve(utf8.size());
    // Invalid UTF-8 also ends as "?", because it is decoded to U+FFFD first.
    for (char32_t scalar : scalars(utf8))
        out.push_back(scalar < 256 ? static_cast<std::uint8_t>(scalar) : std::uint8_t{'?'});
    return out;
}

std::string fromUTF16(ByteView bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t i) -> char32_t {
        const std::uint8_t a = bytes[2 * i], b = bytes[2 * i + 1];
        return bigEndian ? (char32_t{a} << 8) | b : (char32_t{b} << 8) | a;
    };
    for (std::size_t i = 0; i < units; ++i) {
        char32_t c = unit(i);
        // The bound on i + 1 keeps a high surrogate in the last unit from reading past the end.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
            const char32_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600; the low unit is then
                // skipped.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // A surrogate without its partner arrives here unchanged, and appendUTF8 replaces it.
        appendUTF8(out, c);
    }
    return out;
}

std::string fromUTF16WithBOM(ByteView bytes) {
    // The mark picks the byte order and is left out of the result.
    if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF)
        return fromUTF16(bytes.subspan(2), true);
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return fromUTF16(bytes.subspan(2), false);
    return fromUTF16(bytes, false);
}

} // namespace vellumark::text
