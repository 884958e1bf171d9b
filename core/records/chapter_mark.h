#pragma once

#include "base/uuid.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vellumark {

// One chapter; times are whole milliseconds from the start of the audio.
struct ChapterMark {
    UUID id = UUID::random(); // for list views only: never stored, never compared
    std::int64_t start = 0;
    std::optional<std::int64_t> end;
    std::string title;
    std::optional<std::string> url;

    ChapterMark() = default;
    ChapterMark(std::int64_t start, std::optional<std::int64_t> end, std::string title,
                std::optional<std::string> url = std::nullopt);

    // Ignores `id`; an absent url equals an empty one.
    bool operator==(const ChapterMark& other) const;
};

using Chapters = std::vector<ChapterMark>;

// The canonical form every reader and writer uses: sorted by start (stable), first start 0,
// each end the next start, and the last end kept or filled from `duration`.
Chapters normalized(Chapters chapters, std::optional<std::int64_t> duration);

// Sorts by start, keeping the order of equal starts, and makes the first chapter start at 0:
// how the chapter editor and every chapter-file reader put a list in order.
void sortChapters(Chapters& chapters);

// Keyed form: "start", "end" (when present), "title", "url" (when present).
void to_json(nlohmann::ordered_json& json, const ChapterMark& mark);
// One chapter by the rules of chaptersFromJson; breaking one throws the JSON library's type error.
void from_json(const nlohmann::ordered_json& json, ChapterMark& mark);

// The one reading of a chapter list in keyed form, for stored records and for chapter files
// alike: a JSON array of objects with "start" (a whole, non-negative number of milliseconds;
// 1000.0 is 1000), "title" (text), optionally "end" (as "start") and "url" (text or null);
// other keys are ignored. Throws VellumarkError naming the first chapter that breaks a rule
// ("chapter 2 needs \"title\" as a string").
Chapters chaptersFromJson(const nlohmann::ordered_json& json);

} // namespace vellumark
