#pragma once

#include "base/bytes.h"

#include <string>
#include <vector>

namespace vellumark {

// A frame kept byte for byte so the writer can put it back.
struct RawFrame {
    std::string id;
    Bytes flags;
    Bytes payload;

    bool operator==(const RawFrame&) const = default;
};

// What a read of an MP3 leaves for the next write of the same file.
struct ID3State {
    int major = 0;              // version of the interpreted tag (2, 3, 4), 0 without one
    std::int64_t tagRegion = 0; // bytes taken by the leading ID3v2 tags: where the audio starts
    bool hadV1 = false;
    bool writeV1 = false;
    std::vector<RawFrame> rawFrames;

    // Only a version 2.4 tag is written back as 2.4; everything else becomes 2.3.
    int writeMajor() const { return major == 4 ? 4 : 3; }

    bool operator==(const ID3State&) const = default;
};

} // namespace vellumark
