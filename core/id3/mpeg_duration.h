#pragma once

#include "base/bytes.h"

#include <cstdint>
#include <optional>

namespace vellumark::MPEGDuration {

// The decoded 4-byte header of one MPEG audio frame.
struct Header {
    int version = 1; // 1, 2, or 25 for MPEG-2.5
    int layer = 3;
    int bitrate = 0; // kbit/s
    int sampleRate = 0;
    int padding = 0;
    bool mono = false;

    // Absent when fewer than 4 bytes remain or a field is reserved or unusable.
    static std::optional<Header> at(ByteView data, std::size_t offset);

    // Frame count from a Xing/Info or VBRI header in the frame at `frame`.
    std::optional<std::uint32_t> vbrFrameCount(ByteView data, std::size_t frame,
                                               std::size_t end) const;
};

// How far into the audio an estimate looks: the search for the first frame, and that frame.
constexpr std::size_t scanned = 65536 + 8192;

// Playing time of the audio in [from, to) in milliseconds, from its first frame alone.
std::optional<std::int64_t> estimate(ByteView data, std::size_t from, std::size_t to);
// The same for audio `length` bytes long whose first bytes, at least `scanned` of them or all
// of them, are `start`.
std::optional<std::int64_t> estimateFrom(ByteView start, std::uint64_t length);

} // namespace vellumark::MPEGDuration
