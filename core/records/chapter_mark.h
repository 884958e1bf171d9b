#pragma once

#include "base/uuid.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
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

// Keyed form: "start", "end" (when present), "title", "url" (when present).
void to_json(nlohmann::ordered_json& json, const ChapterMark& mark);
void from_json(const nlohmann::ordered_json& json, ChapterMark& mark);

} // namespace vellumark
