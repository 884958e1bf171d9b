/*
 * Scans the peaks once from left to right, joining neighbouring quiet pixels into pauses, and
 * finds the pause edge closest to a given time. The scan judges whole pixels, so a pause starts on
 * a pixel boundary and ends on one or at the end of the peaks.
 */
#include "pauses.h"

#include <cmath>
#include <cstdlib>

namespace vellumark::Audio {

namespace {

// The loudest sample a pixel may hold and still be silent at `thresholdDb` dBFS.
int silentCeiling(double thresholdDb) {
    // For -40 dB this is 32768 * 0.01 = 327.68, floored to 327.
    return static_cast<int>(std::floor(32768.0 * std::pow(10.0, thresholdDb / 20.0)));
}

bool isSilent(const Peaks& peaks, std::size_t pixel, int ceiling) {
    // Both extremes must pass, since a pixel may be loud on one side of zero only.
    return std::abs(int{peaks.min(pixel)}) <= ceiling && std::abs(int{peaks.max(pixel)}) <= ceiling;
}

} // namespace

std::vector<Pause> findPauses(const Peaks& peaks, const PauseRule& rule) {
    std::vector<Pause> pauses;
    const int ceiling = silentCeiling(rule.thresholdDb);
    const std::int64_t endMs = peaks.startMs + peaks.durationMs;
    const std::size_t length = peaks.length();
    std::size_t pixel = 0;
    while (pixel < length) {
        if (!isSilent(peaks, pixel, ceiling)) {
            ++pixel;
            continue;
        }
        const std::size_t first = pixel;
        while (pixel < length && isSilent(peaks, pixel, ceiling)) ++pixel;
        // A run that reaches the last pixel ends with the audio, which may stop partway through
        // that pixel.
        const Pause pause{peaks.pixelStartMs(first),
                          pixel < length ? peaks.pixelStartMs(pixel) : endMs};
        if (pause.endMs - pause.startMs >= rule.minimumMs) pauses.push_back(pause);
    }
    return pauses;
}

std::optional<std::int64_t> nearestPauseEdge(const std::vector<Pause>& pauses, std::int64_t ms,
                                             std::int64_t withinMs) {
    std::optional<std::int64_t> nearest;
    for (const Pause& pause : pauses)
        for (const std::int64_t edge : {pause.startMs, pause.endMs}) {
            const std::int64_t distance = std::llabs(edge - ms);
            // Of two edges equally far away, the one met first is kept.
            if (distance <= withinMs && (!nearest || distance < std::llabs(*nearest - ms)))
                nearest = edge;
        }
    return nearest;
}

} // namespace vellumark::Audio
