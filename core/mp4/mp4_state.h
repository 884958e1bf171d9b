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
    // Whether a save also writes the chapters as a QuickTime chapter track, replacing the
    // file's one or adding one (and removing it when there are no chapters). Off after a read,
    // so a save leaves a chapter track as it was unless asked.
    bool writeQuickTimeChapters = false;
    // Whether a save removes the QuickTime chapter text and image tracks and every reference
    // to them (the Nero list stays). Ignored while writeQuickTimeChapters is set.
    bool removeQuickTimeChapters = false;

    bool operator==(const MP4State&) const = default;
};

} // namespace vellumark
