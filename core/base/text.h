#pragma once

#include "base/bytes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vellumark::text {

constexpr char32_t replacementCharacter = 0xFFFD;

void appendUTF8(std::string& out, char32_t scalar);

// UTF-8 bytes to valid UTF-8; every invalid sequence becomes U+FFFD.
std::string fromUTF8(std::string_view bytes);

// The Unicode scalars of valid UTF-8 text.
std::u32string scalars(std::string_view utf8);
std::string fromScalars(std::u32string_view scalars);

// The first `count` scalars of the text (all of it when shorter).
std::string prefixScalars(std::string_view utf8, std::size_t count);

// The three trimming classes the formats use, always at both ends.
std::string trimSpacesAndTabs(std::string_view utf8);
std::string trimWhitespaceAndNewlines(std::string_view utf8);
std::string trimControlCharacters(std::string_view utf8);

std::string lowercased(std::string_view utf8);

// ISO-8859-1: one character per byte.
std::string latin1(ByteView bytes);
// One byte per scalar, "?" above U+00FF.
Bytes latin1Bytes(std::string_view utf8);

// UTF-16 in whole 2-byte units (an odd final byte is ignored); lone surrogates become U+FFFD.
std::string fromUTF16(ByteView bytes, bool bigEndian);
// UTF-16 whose byte-order mark, when present, picks the order; without one little-endian.
std::string fromUTF16WithBOM(ByteView bytes);

// A whole decimal integer with an optional leading "+" or "-", nothing else.
bool parseInteger(std::string_view text, std::int64_t& value);

} // namespace vellumark::text
