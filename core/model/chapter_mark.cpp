/*
 * Puts chapter lists in order and converts single marks to and from JSON. normalized() sorts a
 * list and rebuilds the ends from the starts, while the JSON pair omits absent optional members on
 * writing and accepts them missing on reading.
 */
#include "model/chapter_mark.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vellumark {

ChapterMark::ChapterMark(std::int64_t start, std::optional<std::int64_t> end, std::string title,
                         std::optional<std::string> url)
    : start(start), end(end), title(std::move(title)), url(std::move(url)) {}

bool ChapterMark::operator==(const ChapterMark& other) const {
    return start == other.start && end == other.end && title == other.title &&
           url.value_or("") == other.url.value_or("");
}

Chapters normalized(Chapters chapters, std::optional<std::int64_t> duration) {
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const ChapterMark& a, const ChapterMark& b) { return a.start < b.start; });
    if (chapters.empty()) return chapters;
    chapters.front().start = 0;
    // Stored ends are overwritten here. The max matters when starts are negative: -5 and -3 become
    // 0 and -3, and the first chapter then ends at 0 instead of before its start.
    for (std::size_t i = 0; i + 1 < chapters.size(); ++i)
        chapters[i].end = std::max(chapters[i].start, chapters[i + 1].start);
    ChapterMark& last = chapters.back();
    // An end after the start is kept; otherwise the duration closes the chapter, or it gets zero
    // length when the duration is absent or not past the start.
    if (!(last.end && *last.end > last.start))
        last.end = (duration && *duration > last.start) ? *duration : last.start;
    return chapters;
}

void to_json(nlohmann::ordered_json& json, const ChapterMark& mark) {
    json = nlohmann::ordered_json::object();
    json["start"] = mark.start;
    if (mark.end) json["end"] = *mark.end;
    json["title"] = mark.title;
    if (mark.url) json["url"] = *mark.url;
}

namespace {
template <typename T> std::optional<T> optionalMember(const nlohmann::ordered_json& json, const char* key) {
    auto found = json.find(key);
    // An explicit null counts as absent; a value of the wrong type throws.
    if (found == json.end() || found->is_null()) return std::nullopt;
    return found->get<T>();
}
} // namespace

// A missing "start" or "title" throws before the assignment, leaving `mark` as it was.
void from_json(const nlohmann::ordered_json& json, ChapterMark& mark) {
    mark = ChapterMark(json.at("start").get<std::int64_t>(),
                       optionalMember<std::int64_t>(json, "end"),
                       json.at("title").get<std::string>(),
                       optionalMember<std::string>(json, "url"));
}

} // namespace vellumark
