#pragma once

#include "peaks.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vellumark::Audio {

struct Pause {
    std::int64_t startMs = 0;
    std::int64_t endMs = 0;
    bool operator==(const Pause&) const = default;
};

struct PauseRule {
    double thresholdDb = -40.0;
    std::int64_t minimumMs = 800;
};

// Stretches at least `minimumMs` long in which no sample is louder than `thresholdDb` dBFS,
// to the resolution of the pixels.
std::vector<Pause> findPauses(const Peaks& peaks, const PauseRule& rule = {});

// The pause start or end nearest `ms` within `withinMs`, if any (snapping a dragged marker).
std::optional<std::int64_t> nearestPauseEdge(const std::vector<Pause>& pauses, std::int64_t ms,
                                             std::int64_t withinMs);

} // namespace vellumark::Audio
