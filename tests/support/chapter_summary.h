#pragma once

#include "records/chapter_mark.h"

#include <string>

namespace vellumark::test {

// A chapter list in one line for comparing with expected values:
// `0-1200 "Intro" <https://x> | 1200 "Next"` (start, end when present, title, url when present).
inline std::string chapterSummary(const Chapters& chapters) {
    std::string out;
    for (const ChapterMark& mark : chapters) {
        if (!out.empty()) out += " | ";
        out += std::to_string(mark.start);
        if (mark.end) {
            out += '-';
            out += std::to_string(*mark.end);
        }
        out += " \"" + mark.title + "\"";
        if (mark.url) out += " <" + *mark.url + ">";
    }
    return out;
}

} // namespace vellumark::test
