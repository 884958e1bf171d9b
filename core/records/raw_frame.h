#pragma once

#include "base/bytes.h"

#include <string>

namespace vellumark {

// A frame of an ID3 tag kept byte for byte so the writer can put it back.
struct RawFrame {
    std::string id;
    Bytes flags;
    Bytes payload;

    bool operator==(const RawFrame&) const = default;
};

} // namespace vellumark
