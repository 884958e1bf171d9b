/*
 * Puts chapter lists in order and converts chapters to and from JSON. Both JSON readers go through
 * chapterFromJson, which reports a problem as a VellumarkError worded to follow the word
 * "chapter". chaptersFromJson adds the chapter's number to that message, while from_json turns it
 * into the JSON library's own exception. Reading does not sort or fill in ends; that is left to
 * normalized and sortChapters.
 */
#include "records/chapter_mark.h"

#include "records/vellumark_error.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace vellumark {

ChapterMark::ChapterMark(std::int64_t start, std::optional<std::int64_t> end, std::string title,
                         std::optional<std::string> url)
    : start(start), end(end), title(std::move(title)), url(std::move(url)) {}

bool ChapterMark::operator==(const ChapterMark& other) const {
    // A missing link equals an empty one here, though to_json writes the empty one and leaves out
    // the missing one.
    return start == other.start && end == other.end && title == other.title &&
           url.value_or("") == other.url.value_or("") && artwork == other.artwork;
}

// Makes the chapters adjoin from 0 on. Starts 5000 and 60000 with a duration of 90000 and no ends
// become 0 to 60000 and 60000 to 90000.
Chapters normalized(Chapters chapters, std::optional<std::int64_t> duration) {
    // A stable sort keeps chapters with equal starts in their given order; each but the last of
    // them then gets zero length.
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const ChapterMark& a, const ChapterMark& b) { return a.start < b.start; });
    if (chapters.empty()) return chapters;
    chapters.front().start = 0;
    for (std::size_t i = 0; i + 1 < chapters.size(); ++i)
        chapters[i].end = std::max(chapters[i].start, chapters[i + 1].start);
    ChapterMark& last = chapters.back();
    // The last chapter's own end wins over the duration if it lies after the start. Without a
    // usable end or duration the chapter gets zero length, so every chapter leaves here with an
    // end.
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
    if (mark.artwork) json["artwork"] = *mark.artwork;
}

namespace {

// A whole, non-negative number of milliseconds; the library's own conversion would silently
// truncate 1.5 and wrap integers beyond the signed range.
std::optional<std::int64_t> milliseconds(const nlohmann::ordered_json& value) {
    // As a double this rounds up to 2^63, one past the largest int64, so the comparison below has
    // to be strict for the cast to be defined.
    constexpr double limit = 9223372036854775807.0;
    // Tested first because the library's is_number_integer is also true for unsigned values, and
    // reading a huge one as signed would wrap.
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
            return value.get<std::int64_t>();
    } else if (value.is_number_integer()) {
        if (value.get<std::int64_t>() >= 0) return value.get<std::int64_t>();
    } else if (value.is_number_float()) {
        const double number = value.get<double>();
        // 1500.0 passes and 1.5 does not; NaN fails the first comparison and infinity the last.
        if (std::trunc(number) == number && number >= 0 && number < limit)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// Throws VellumarkError saying what the chapter lacks ("needs \"title\" as a string").
ChapterMark chapterFromJson(const nlohmann::ordered_json& item) {
    if (!item.is_object()) throw VellumarkError("is not an object");
    const auto time = [&](const char* key) {
        const auto found = item.find(key);
        const auto value = found == item.end() ? std::nullopt : milliseconds(*found);
        if (!value)
            throw VellumarkError(std::string("needs \"") + key +
                                 "\" as a whole, non-negative number of milliseconds");
        return *value;
    };
    const std::int64_t start = time("start");
    std::optional<std::int64_t> end;
    // A null end counts as absent, as do a null url and artwork below; a null start or title is an
    // error.
    if (const auto found = item.find("end"); found != item.end() && !found->is_null())
        end = time("end");
    const auto title = item.find("title");
    if (title == item.end() || !title->is_string())
        throw VellumarkError("needs \"title\" as a string");
    std::optional<std::string> url;
    if (const auto found = item.find("url"); found != item.end() && !found->is_null()) {
        if (!found->is_string()) throw VellumarkError("has a \"url\" that is not a string");
        url = found->get<std::string>();
    }
    ChapterMark mark(start, end, title->get<std::string>(), std::move(url));
    if (const auto found = item.find("artwork"); found != item.end() && !found->is_null()) {
        try {
            mark.artwork = found->get<Artwork>();
        } catch (const nlohmann::ordered_json::exception&) {
            throw VellumarkError("has an \"artwork\" that is not a picture in keyed form");
        }
    }
    return mark;
}

} // namespace

Chapters chaptersFromJson(const nlohmann::ordered_json& json) {
    if (!json.is_array()) throw VellumarkError("expected a JSON array of chapters");
    Chapters chapters;
    chapters.reserve(json.size());
    for (std::size_t i = 0; i < json.size(); ++i) {
        try {
            chapters.push_back(chapterFromJson(json[i]));
        } catch (const VellumarkError& problem) {
            // Counted from 1 for the reader: a third chapter without a title gives "chapter 3
            // needs "title" as a string". The first bad chapter ends the read, and no partial list
            // is returned.
            throw VellumarkError("chapter " + std::to_string(i + 1) + " " + problem.message());
        }
    }
    return chapters;
}

void from_json(const nlohmann::ordered_json& json, ChapterMark& mark) {
    try {
        // Assigned only once the whole chapter has been read, so a failure leaves mark as it was.
        mark = chapterFromJson(json);
    } catch (const VellumarkError& problem) {
        // Code that converts through the library's get expects its exceptions; the same type and
        // number serve for artwork.
        throw nlohmann::ordered_json::type_error::create(302, "chapter " + problem.message(),
                                                         &json);
    }
}

std::size_t picturedChapters(const Chapters& chapters) {
    return static_cast<std::size_t>(
        std::count_if(chapters.begin(), chapters.end(),
                      [](const ChapterMark& mark) { return mark.artwork.has_value(); }));
}

// Orders like normalized but leaves the ends alone, so they may no longer meet the next start.
void sortChapters(Chapters& chapters) {
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const ChapterMark& a, const ChapterMark& b) { return a.start < b.start; });
    if (!chapters.empty()) chapters.front().start = 0;
}

} // namespace vellumark
