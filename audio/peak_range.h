#pragma once

#include "decoder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vellumark::Audio {

// Pixels being filled with the extremes of the samples that fall in them; pixels no sample
// reached stay at 0, 0.
class PeakRange {
public:
    PeakRange(std::int64_t firstSample, int samplesPerPixel)
        : first(firstSample), perPixel(samplesPerPixel) {}

    // Adds the frames of `block` inside [from, to) of the file's samples.
    void add(const Block& block, int channels, std::int64_t from, std::int64_t to) {
        const std::int64_t begin = std::max(from, block.firstSample);
        const std::int64_t end = std::min(to, block.firstSample + block.frames);
        if (begin < end) lastSample = std::max(lastSample, end - 1);
        for (std::int64_t sample = begin; sample < end;) {
            const std::int64_t pixel = (sample - first) / perPixel;
            const std::int64_t pixelEnd = std::min(end, first + (pixel + 1) * perPixel);
            const std::int16_t* from = block.samples + (sample - block.firstSample) * channels;
            const std::int16_t* to = block.samples + (pixelEnd - block.firstSample) * channels;
            const auto [low, high] = std::minmax_element(from, to);
            include(static_cast<std::size_t>(pixel), *low, *high);
            sample = pixelEnd;
        }
    }

    void include(std::size_t pixel, std::int16_t low, std::int16_t high) {
        if (pixel >= reached.size()) {
            reached.resize(pixel + 1, false);
            data.resize(2 * (pixel + 1), 0);
        }
        if (!reached[pixel]) {
            data[2 * pixel] = low;
            data[2 * pixel + 1] = high;
            reached[pixel] = true;
            return;
        }
        data[2 * pixel] = std::min(data[2 * pixel], low);
        data[2 * pixel + 1] = std::max(data[2 * pixel + 1], high);
    }

    std::int64_t first;
    int perPixel;
    std::int64_t lastSample = -1; // the last sample added
    std::vector<std::int16_t> data;
    std::vector<bool> reached;
};

} // namespace vellumark::Audio
