#pragma once

#include "records/chapter_mark.h"

#include <cstdint>
#include <optional>

namespace vellumark {

// Adds "Chapter n" a minute after the latest start, or halfway to the end of the episode when
// that minute would reach it, then sorts.
void addChapter(Chapters& chapters, std::optional<std::int64_t> duration);

} // namespace vellumark
