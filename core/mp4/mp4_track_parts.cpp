/*
 * Builds atoms from the bottom up: the number helpers give big-endian bytes, joined strings such
 * pieces together, and leaf or container wraps the result in an atom. Each builder lays out its
 * payload in the exact field order of the format, because readers find fields by position alone.
 * Nothing is kept between calls except the constant matrix.
 */
#include "mp4/mp4_track_parts.h"

#include <limits>
#include <utility>

namespace vellumark::MP4 {

namespace {

constexpr std::uint64_t largest32 = std::numeric_limits<std::uint32_t>::max();

// Version 0 with 32-bit times when they fit, version 1 otherwise; creation and modification
// times stay 0 so that saving the same chapters twice gives the same bytes.
Bytes versionedTimes(std::uint64_t duration, std::initializer_list<Bytes> middle) {
    // 4294967295 still fits version 0; 4294967296 is the first duration to need version 1, which
    // widens both times and the duration to 8 bytes together.
    const bool wide = duration > largest32;
    // The top byte is the version and the other three are flags, left 0 in both versions.
    Bytes out = be32bytes(wide ? 0x01000000 : 0);
    const Bytes zeroTime(wide ? 8 : 4, 0);
    append(out, zeroTime);
    append(out, zeroTime);
    // These fields sit between the times and the duration: track id and a reserved word for
    // "tkhd", the time scale for "mdhd".
    for (const Bytes& part : middle) append(out, part);
    append(out, wide ? be64bytes(duration) : be32bytes(static_cast<std::uint32_t>(duration)));
    return out;
}

} // namespace

Bytes be16bytes(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

Bytes be64bytes(std::uint64_t value) {
    Bytes out = be32bytes(static_cast<std::uint32_t>(value >> 32));
    append(out, be32bytes(static_cast<std::uint32_t>(value)));
    return out;
}

Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) append(out, part);
    return out;
}

AtomPtr leaf(std::string type, Bytes payload) {
    return std::make_shared<Atom>(std::move(type), std::move(payload));
}

AtomPtr container(std::string type, AtomList children) {
    return std::make_shared<Atom>(std::move(type), Bytes{}, std::move(children));
}

// a, b, u, c, d, v, x, y, w, where a and d are 16.16 ones and w is a 2.30 one.
const Bytes& unitMatrix() {
    // Built on the first call and shared afterwards; 4 + 12 + 4 + 12 + 4 bytes make the nine
    // 32-bit fields.
    static const Bytes matrix = joined({be32bytes(0x00010000), Bytes(12, 0), be32bytes(0x00010000),
                                        Bytes(12, 0), be32bytes(0x40000000)});
    return matrix;
}

AtomPtr trackHeader(std::uint32_t id, std::uint64_t duration, std::uint16_t width,
                    std::uint16_t height) {
    Bytes payload = versionedTimes(duration, {be32bytes(id), be32bytes(0)});
    append(payload, Bytes(8 + 2 + 2 + 2 + 2, 0)); // reserved, layer, group, volume, reserved
    append(payload, unitMatrix());
    // Widened before the shift, since a 16-bit value would be promoted to a signed int and 40000
    // << 16 overflows that. A width of 320 becomes 0x01400000.
    append(payload, be32bytes(std::uint32_t{width} << 16)); // 16.16 fixed point
    append(payload, be32bytes(std::uint32_t{height} << 16));
    return leaf("tkhd", std::move(payload));
}

AtomPtr mediaHeader(std::uint64_t duration) {
    Bytes payload = versionedTimes(duration, {be32bytes(millisecondScale)});
    // The language packs three 5-bit letters counted from a = 1: u, n, d are 21, 14, 4, and 21 *
    // 1024 + 14 * 32 + 4 is 0x55C4.
    append(payload, Bytes{0x55, 0xC4, 0, 0}); // language "und", quality 0
    return leaf("mdhd", std::move(payload));
}

AtomPtr handler(std::string_view type, std::string_view name) {
    Bytes payload(8, 0);
    // The type has to be exactly four characters, or the reserved bytes and the name after it
    // shift.
    append(payload, type);
    append(payload, Bytes(12, 0));
    append(payload, name);
    payload.push_back(0);
    return leaf("hdlr", std::move(payload));
}

AtomPtr dataInformation() {
    // One "url " entry with the self-contained flag.
    const Bytes url = joined({be32bytes(12), Bytes{'u', 'r', 'l', ' ', 0, 0, 0, 1}});
    return container("dinf", {leaf("dref", joined({be32bytes(0), be32bytes(1), url}))});
}

AtomPtr timeToSample(const std::vector<std::uint32_t>& durations) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    for (std::uint32_t duration : durations) {
        // Only neighbours merge, so sample order survives: 5000, 5000, 3000 gives (2, 5000), (1,
        // 3000), while 5000, 3000, 5000 gives three runs.
        if (!runs.empty() && runs.back().second == duration)
            ++runs.back().first;
        else
            runs.emplace_back(1, duration);
    }
    Bytes payload = joined({be32bytes(0), be32bytes(static_cast<std::uint32_t>(runs.size()))});
    for (auto [count, duration] : runs)
        append(payload, joined({be32bytes(count), be32bytes(duration)}));
    return leaf("stts", std::move(payload));
}

AtomPtr sampleSizes(const std::vector<std::uint32_t>& sizes) {
    Bytes payload =
        joined({be32bytes(0), be32bytes(0), be32bytes(static_cast<std::uint32_t>(sizes.size()))});
    for (std::uint32_t size : sizes) append(payload, be32bytes(size));
    return leaf("stsz", std::move(payload));
}

} // namespace vellumark::MP4
