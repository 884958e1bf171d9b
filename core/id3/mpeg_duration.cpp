// Playing time of MPEG audio from its first frame: a VBR frame count when the frame carries
// one, otherwise the byte count at the first frame's (constant) bit rate.
#include "id3/mpeg_duration.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vellumark::MPEGDuration {

namespace {

using BitrateRow = std::array<int, 16>;

// kbit/s by bit-rate index; index 0 (free format) and 15 are unusable and stay 0.
constexpr BitrateRow mpeg1Layer1 = {0,   32,  64,  96,  128, 160, 192, 224,
                                    256, 288, 320, 352, 384, 416, 448, 0};
constexpr BitrateRow mpeg1Layer2 = {0,   32,  48,  56,  64,  80,  96,  112,
                                    128, 160, 192, 224, 256, 320, 384, 0};
constexpr BitrateRow mpeg1Layer3 = {0,   32,  40,  48,  56,  64,  80,  96,
                                    112, 128, 160, 192, 224, 256, 320, 0};
// Lower sampling frequencies (MPEG-2, also used by MPEG-2.5).
constexpr BitrateRow lsfLayer1 = {0,   32,  48,  56,  64,  80,  96,  112,
                                  128, 144, 160, 176, 192, 224, 256, 0};
constexpr BitrateRow lsfLayer2And3 = {0,  8,  16, 24,  32,  40,  48,  56,
                                      64, 80, 96, 112, 128, 144, 160, 0};

constexpr std::array<int, 3> mpeg1SampleRates = {44100, 48000, 32000};

const BitrateRow& bitrateRow(int version, int layer) {
    if (version == 1) return layer == 1 ? mpeg1Layer1 : layer == 2 ? mpeg1Layer2 : mpeg1Layer3;
    return layer == 1 ? lsfLayer1 : lsfLayer2And3;
}

std::size_t frameLength(const Header& header) {
    const std::size_t bits = static_cast<std::size_t>(header.bitrate) * 1000;
    const std::size_t rate = static_cast<std::size_t>(header.sampleRate);
    const std::size_t padding = static_cast<std::size_t>(header.padding);
    if (header.layer == 1) return (12 * bits / rate + padding) * 4;
    const std::size_t coefficient = (header.version == 1 || header.layer == 2) ? 144 : 72;
    return coefficient * bits / rate + padding;
}

int samplesPerFrame(const Header& header) {
    if (header.layer == 1) return 384;
    if (header.layer == 2 || header.version == 1) return 1152;
    return 576;
}

// Length of the side information that precedes a Xing or Info header in a layer 3 frame.
std::size_t sideInformationLength(const Header& header) {
    if (header.version == 1) return header.mono ? 17 : 32;
    return header.mono ? 9 : 17;
}

bool isSync(ByteView data, std::size_t at) {
    return data[at] == 0xFF && data[at + 1] >= 0xE0;
}

} // namespace

std::optional<Header> Header::at(ByteView data, std::size_t offset) {
    if (!fits(data, offset, 4)) return std::nullopt;
    const std::uint8_t b1 = data[offset + 1];
    const std::uint8_t b2 = data[offset + 2];
    const std::uint8_t b3 = data[offset + 3];

    Header header;
    switch ((b1 >> 3) & 3) {
    case 0:
        header.version = 25;
        break;
    case 2:
        header.version = 2;
        break;
    case 3:
        header.version = 1;
        break;
    default:
        return std::nullopt;
    }
    switch ((b1 >> 1) & 3) {
    case 1:
        header.layer = 3;
        break;
    case 2:
        header.layer = 2;
        break;
    case 3:
        header.layer = 1;
        break;
    default:
        return std::nullopt;
    }
    const int bitrateIndex = b2 >> 4;
    const int sampleRateIndex = (b2 >> 2) & 3;
    if (bitrateIndex == 0 || bitrateIndex == 15 || sampleRateIndex == 3) return std::nullopt;
    header.bitrate =
        bitrateRow(header.version, header.layer)[static_cast<std::size_t>(bitrateIndex)];
    const int rate = mpeg1SampleRates[static_cast<std::size_t>(sampleRateIndex)];
    header.sampleRate = header.version == 1 ? rate : header.version == 2 ? rate / 2 : rate / 4;
    header.padding = (b2 >> 1) & 1;
    header.mono = (b3 >> 6) == 3;
    return header;
}

std::optional<std::uint32_t> Header::vbrFrameCount(ByteView data, std::size_t frame,
                                                   std::size_t end) const {
    end = std::min(end, data.size());
    // Every byte read from a header, up to and including its frame count, must lie before `end`.
    const auto inside = [&](std::size_t at, std::size_t count) {
        return at <= end && count <= end - at;
    };

    const std::size_t xing = frame + 4 + sideInformationLength(*this);
    if (inside(xing, 8) && (startsWith(data, xing, "Xing") || startsWith(data, xing, "Info")) &&
        (data[xing + 7] & 1) != 0 && inside(xing + 8, 4))
        return be32(data, xing + 8);

    const std::size_t vbri = frame + 36;
    if (inside(vbri, 4) && startsWith(data, vbri, "VBRI") && inside(frame + 50, 4))
        return be32(data, frame + 50);
    return std::nullopt;
}

std::optional<std::int64_t> estimate(ByteView data, std::size_t from, std::size_t to) {
    // Never look past the buffer, whatever the caller's end offset says.
    const std::size_t end = std::min(to, data.size());
    if (from >= end) return std::nullopt;
    return estimateFrom(data.subspan(from, end - from), end - from);
}

std::optional<std::int64_t> estimateFrom(ByteView data, std::uint64_t length) {
    // Offsets count from the start of the audio; `end` is where it ends, which may lie beyond
    // the bytes at hand.
    const std::uint64_t end = length;
    if (end <= 4 || data.size() <= 4) return std::nullopt;
    const std::size_t limit =
        static_cast<std::size_t>(std::min<std::uint64_t>({65536, end - 4, data.size() - 4}));

    for (std::size_t i = 0; i < limit; ++i) {
        if (!isSync(data, i)) continue;
        const auto header = Header::at(data, i);
        if (!header) continue;
        const std::size_t length = frameLength(*header);
        // A lone sync pattern in junk is only trusted when the next frame starts where it
        // should, or when there is no room left for a next frame.
        const bool confirmed =
            length + 1 >= end - i || (fits(data, i + length, 2) && isSync(data, i + length));
        if (!confirmed) continue;

        double milliseconds = 0;
        if (auto frames = header->vbrFrameCount(data, i, data.size())) {
            milliseconds = static_cast<double>(samplesPerFrame(*header)) *
                           static_cast<double>(*frames) / header->sampleRate * 1000.0;
        } else {
            milliseconds = static_cast<double>(end - i) * 8.0 / header->bitrate;
        }
        // std::round rounds halves away from zero.
        return static_cast<std::int64_t>(std::round(milliseconds));
    }
    return std::nullopt;
}

} // namespace vellumark::MPEGDuration
