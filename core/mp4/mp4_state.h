#pragma once

#include "base/bytes.h"

#include <vector>

namespace vellumark {

// What a read of an MP4 leaves for the next write of the same file.
struct MP4State {
    std::vector<Bytes> rawItems; // complete bytes of the "ilst" items not taken into the tags
    bool hasQuickTimeChapters = false;

    bool operator==(const MP4State&) const = default;
};

} // namespace vellumark
