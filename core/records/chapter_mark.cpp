#include "records/chapter_mark.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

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
    for (std::size_t i = 0; i + 1 < chapters.size(); ++i)
        chapters[i].end = std::max(chapters[i].start, chapters[i + 1].start);
    ChapterMark& last = chapters.back();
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

// A whole number of milliseconds; the library's own conversion would silently truncate 1.5
// and wrap integers beyond the signed range.
std::int64_t milliseconds(const nlohmann::ordered_json& value) {
    constexpr double limit = 9223372036854775807.0;
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
            return value.get<std::int64_t>();
    } else if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    } else if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::trunc(number) == number && number >= -limit && number < limit)
            return static_cast<std::int64_t>(number);
    }
    throw nlohmann::ordered_json::type_error::create(
        302, "chapter time must be a whole number of milliseconds", &value);
}

std::optional<std::int64_t> optionalMilliseconds(const nlohmann::ordered_json& json,
                                                 const char* key) {
    auto found = json.find(key);
    if (found == json.end() || found->is_null()) return std::nullopt;
    return milliseconds(*found);
}

std::optional<std::string> optionalString(const nlohmann::ordered_json& json, const char* key) {
    auto found = json.find(key);
    if (found == json.end() || found->is_null()) return std::nullopt;
    return found->get<std::string>();
}

} // namespace

void from_json(const nlohmann::ordered_json& json, ChapterMark& mark) {
    mark = ChapterMark(milliseconds(json.at("start")), optionalMilliseconds(json, "end"),
                       json.at("title").get<std::string>(), optionalString(json, "url"));
}

} // namespace vellumark
