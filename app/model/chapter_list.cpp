/*
 * Works out the start of a new chapter from the latest start and the episode's length.
 */
#include "model/chapter_list.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string>

namespace vellumark {

void addChapter(Chapters& chapters, std::optional<std::int64_t> duration) {
    constexpr std::int64_t oneMinute = 60'000;
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
    std::int64_t candidate = 0;
    std::int64_t latest = 0;
    if (!chapters.empty()) {
        // The latest start is searched for, so the list need not be sorted on entry.
        latest = std::max_element(
                     chapters.begin(), chapters.end(),
                     [](const ChapterMark& a, const ChapterMark& b) { return a.start < b.start; })
                     ->start;
        candidate = latest > largest - oneMinute ? largest : latest + oneMinute;
    }
    // With a latest start of 300000 and a duration of 330000, 360000 is too late, so the chapter
    // goes to 315000.
    if (duration && candidate >= *duration) {
        // Halfway, rounded down, without overflowing on huge values.
        candidate = std::midpoint(std::min(latest, *duration), std::max(latest, *duration));
        if (candidate < 1) candidate = 0;
    }
    chapters.emplace_back(candidate, std::nullopt,
                          "Chapter " + std::to_string(chapters.size() + 1));
    sortChapters(chapters);
}

} // namespace vellumark
