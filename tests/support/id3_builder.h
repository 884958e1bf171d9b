#pragma once

// Builds the exact bytes of ID3v2 tags, frames and common payloads for tests.

#include "base/bytes.h"
#include "test_support.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellumark::test::id3 {

using test::bytesOf;
using test::concat;

inline Bytes be32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

inline Bytes syncsafe(std::uint32_t value) {
    return {static_cast<std::uint8_t>((value >> 21) & 0x7F),
            static_cast<std::uint8_t>((value >> 14) & 0x7F),
            static_cast<std::uint8_t>((value >> 7) & 0x7F),
            static_cast<std::uint8_t>(value & 0x7F)};
}

struct FrameOptions {
    std::uint8_t status = 0; // first flag byte (ignored for version 2.2)
    std::uint8_t format = 0; // second flag byte (ignored for version 2.2)
    bool plainSize = false;  // version 2.4 only: store the size as a plain integer
};

// One frame header plus payload: 3-byte id and 24-bit size for version 2.2; 4-byte id, size
// (plain in 2.3, syncsafe in 2.4) and two flag bytes otherwise.
inline Bytes frame(int major, std::string_view id, const Bytes& payload,
                   FrameOptions options = {}) {
    Bytes out = bytesOf(id);
    out.reserve(id.size() + 6 + payload.size()); // one allocation; growing makes GCC 12 warn
    const auto size = static_cast<std::uint32_t>(payload.size());
    if (major == 2) {
        out.push_back(static_cast<std::uint8_t>(size >> 16));
        out.push_back(static_cast<std::uint8_t>(size >> 8));
        out.push_back(static_cast<std::uint8_t>(size));
    } else {
        const Bytes sizeBytes = (major == 4 && !options.plainSize) ? syncsafe(size) : be32(size);
        out.insert(out.end(), sizeBytes.begin(), sizeBytes.end());
        out.push_back(options.status);
        out.push_back(options.format);
    }
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

struct TagOptions {
    std::uint8_t flags = 0;    // tag header flags; footer adds 0x10 itself
    std::size_t padding = 0;   // zero bytes after the frames, counted in the size
    bool footer = false;       // version 2.4: append a 10-byte footer
    Bytes extendedHeader = {}; // placed before the frames, counted in the size
};

// A whole tag: header, extended header, frames, padding and optional footer.
inline Bytes tag(int major, const Bytes& frames, TagOptions options = {}) {
    const std::uint8_t flags = options.flags | (options.footer ? 0x10 : 0x00);
    const auto size =
        static_cast<std::uint32_t>(options.extendedHeader.size() + frames.size() + options.padding);
    Bytes out = bytesOf("ID3");
    out.push_back(static_cast<std::uint8_t>(major));
    out.push_back(0);
    out.push_back(flags);
    const Bytes sizeBytes = syncsafe(size);
    out.insert(out.end(), sizeBytes.begin(), sizeBytes.end());
    out.insert(out.end(), options.extendedHeader.begin(), options.extendedHeader.end());
    out.insert(out.end(), frames.begin(), frames.end());
    out.resize(out.size() + options.padding, 0);
    if (options.footer) {
        const Bytes footer =
            concat({bytesOf("3DI"), Bytes{static_cast<std::uint8_t>(major), 0, flags}, sizeBytes});
        out.insert(out.end(), footer.begin(), footer.end());
    }
    return out;
}

// --- Payloads ---

// Encoding byte followed by the given bytes (no terminator).
inline Bytes textPayload(std::string_view content, std::uint8_t encoding = 0) {
    return concat({Bytes{encoding}, bytesOf(content)});
}

// UTF-16 code units as bytes, little- or big-endian, without a byte-order mark.
inline Bytes utf16(std::u16string_view units, bool bigEndian = false) {
    Bytes out;
    for (char16_t unit : units) {
        const auto high = static_cast<std::uint8_t>(unit >> 8);
        const auto low = static_cast<std::uint8_t>(unit & 0xFF);
        out.push_back(bigEndian ? high : low);
        out.push_back(bigEndian ? low : high);
    }
    return out;
}

// "COMM" / "USLT": encoding, language, description and its terminator, text.
inline Bytes langPayload(std::string_view description, std::string_view text,
                         std::uint8_t encoding = 0, std::string_view language = "eng") {
    return concat(
        {Bytes{encoding}, bytesOf(language), bytesOf(description), Bytes{0}, bytesOf(text)});
}

// "WXXX": encoding, description and its terminator, ISO-8859-1 address.
inline Bytes userURLPayload(std::string_view description, std::string_view url) {
    return concat({Bytes{0}, bytesOf(description), Bytes{0}, bytesOf(url)});
}

// "APIC": encoding 0, MIME type, picture type, description, image data.
inline Bytes picturePayload(std::string_view mime, std::uint8_t type, const Bytes& data,
                            std::string_view description = "") {
    return concat({Bytes{0}, bytesOf(mime), Bytes{0, type}, bytesOf(description), Bytes{0}, data});
}

// "CHAP": element id, start and end times, two ignored byte offsets, embedded frames.
inline Bytes chapterPayload(std::string_view elementId, std::uint32_t start, std::uint32_t end,
                            const Bytes& embedded = {}) {
    return concat({bytesOf(elementId), Bytes{0}, be32(start), be32(end), be32(0xFFFFFFFF),
                   be32(0xFFFFFFFF), embedded});
}

// "CTOC": element id, flags (0x02 top-level, 0x01 ordered), entry count, child ids.
inline Bytes tocPayload(std::string_view elementId, std::uint8_t flags,
                        const std::vector<std::string>& children, const Bytes& embedded = {}) {
    Bytes out =
        concat({bytesOf(elementId), Bytes{0, flags, static_cast<std::uint8_t>(children.size())}});
    for (const std::string& child : children) {
        const Bytes id = concat({bytesOf(child), Bytes{0}});
        out.insert(out.end(), id.begin(), id.end());
    }
    out.insert(out.end(), embedded.begin(), embedded.end());
    return out;
}

// A 128-byte ID3v1 trailer: "TAG", then the title, the rest zero.
inline Bytes v1Trailer(std::string_view title = "") {
    Bytes out = bytesOf("TAG");
    out.reserve(128); // one allocation; growing instead makes GCC 12 -O3 warn falsely
    out.insert(out.end(), title.begin(), title.end());
    out.resize(128, 0);
    return out;
}

} // namespace vellumark::test::id3
