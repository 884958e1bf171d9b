#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

namespace vellumark::Audio {

// Minimum and maximum sample of each pixel-wide stretch of the audio, all channels mixed
// (the extreme over channels), scaled to 16 bits: the layout of audiowaveform's JSON.
struct Peaks {
    int sampleRate = 0;             // of the decoded audio
    int samplesPerPixel = 0;        // per channel
    std::int64_t startMs = 0;       // where the first pixel starts (a region's start)
    std::int64_t durationMs = 0;    // of the audio the pixels cover, from startMs
    bool exact = false;             // from every sample, not the sampled overview
    std::vector<std::int16_t> data; // min, max, min, max, ... one pair per pixel

    std::size_t length() const { return data.size() / 2; }
    std::int16_t min(std::size_t pixel) const { return data[2 * pixel]; }
    std::int16_t max(std::size_t pixel) const { return data[2 * pixel + 1]; }
    std::int64_t pixelStartMs(std::size_t pixel) const {
        if (sampleRate <= 0) return startMs;
        return startMs + static_cast<std::int64_t>(pixel) * samplesPerPixel * 1000 / sampleRate;
    }
    bool operator==(const Peaks&) const = default;
};

// The most pixels one episode's peaks hold (8 MB of them); more samples per pixel are taken
// where a caller asks for more.
inline constexpr std::int64_t maxPeakPixels = (8 << 20) / (2 * sizeof(std::int16_t));

struct DecodeProgress { // optional; called from the decoding thread(s)
    std::function<void(double fraction)> report;
};

// The whole file in about `pixels` pixels (samplesPerPixel chosen to fit), from a sample of
// the audio frames spread over the file, each decoded after a short pre-roll: fast on a
// ten-hour book. A file short enough to decode whole in that time is decoded whole (and the
// result is exact).
Peaks overviewPeaks(const std::string& path, int pixels, std::stop_token stop = {});

// Every sample of [fromMs, toMs) (toMs < 0: to the end), on `threads` threads (each decodes
// its own stretch; 0: one per processor core); `samplesPerPixel` fixed by the caller.
Peaks exactPeaks(const std::string& path, int samplesPerPixel, int threads,
                 std::stop_token stop = {}, std::int64_t fromMs = 0, std::int64_t toMs = -1,
                 const DecodeProgress& progress = {});

} // namespace vellumark::Audio
