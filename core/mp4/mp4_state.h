#pragma once

#include "base/bytes.h"
#include "records/chapter_mark.h"

#include <optional>
#include <vector>

namespace vellumark {

// What a read of an MP4 leaves for the next write of the same file.
struct MP4State {
    std::vector<Bytes> rawItems; // complete bytes of the "ilst" items not taken into the tags
    bool hasQuickTimeChapters = false;
    // The chapters of the file's QuickTime chapter track as stored there (track order, no
    // ends), even when a Nero list takes precedence; absent when the file has no such track.
    std::optional<Chapters> quickTimeChapters;

    bool operator==(const MP4State&) const = default;
};

} // namespace vellumark
