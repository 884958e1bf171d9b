#pragma once

#include <optional>

namespace vellumark {

// What a save does beyond writing the tags: the parts of a file its format may or may not
// carry. Left at their defaults, the file keeps them as it has them.
struct SaveOptions {
    // An MP4 file's QuickTime chapter tracks (a text track and, with pictures, an image track).
    enum class QuickTimeChapters {
        keep,   // left as they are
        write,  // rebuilt from the chapters, links and pictures; removed when there are none
        remove, // removed with every reference to them; the Nero list stays
    };

    // MP3: whether the file ends with an ID3v1 trailer written from the tags. Absent: it does
    // when it has one now.
    std::optional<bool> writeV1 = std::nullopt;
    QuickTimeChapters quickTimeChapters = QuickTimeChapters::keep;

    bool operator==(const SaveOptions&) const = default;
};

} // namespace vellumark
