#pragma once

#include "records/raw_frame.h"

#include <cstdint>
#include <vector>

namespace vellumark {

// What a read of an MP3 leaves for the next write of the same file.
struct ID3State {
    int major = 0;              // version of the interpreted tag (2, 3, 4), 0 without one
    std::int64_t tagRegion = 0; // bytes taken by the leading ID3v2 tags: where the audio starts
    bool hasV1 = false;         // the file ends with an ID3v1 trailer
    std::vector<RawFrame> rawFrames;
    // The frames inside the top-level table of contents (its own title and the like).
    std::vector<RawFrame> tocFrames;

    // Only a version 2.4 tag is written back as 2.4; everything else becomes 2.3.
    int writeMajor() const { return major == 4 ? 4 : 3; }

    bool operator==(const ID3State&) const = default;
};

} // namespace vellumark
