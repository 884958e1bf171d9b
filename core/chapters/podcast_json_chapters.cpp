/*
 * Turns a JSON object's "chapters" list into chapter marks with picture names, and writes such a
 * list back. Reading passes each array element to chapterAt, which checks it and converts its
 * seconds to milliseconds, then collects the mark together with its picture name; the first bad
 * element ends the import with an error naming that chapter. Writing pairs marks and picture names
 * by index. Reading uses up the parsed document, because texts are moved out of it.
 */
#include "chapters/chapter_codecs.h"
#include "chapters/chapter_input.h"
#include "chapters/chapter_json.h"
#include "chapters/chapter_list_error.h"
#include "chapters/chapter_times.h"

#include <charconv>
#include <optional>

namespace vellumark::ChapterList::PodcastJSON {

namespace {

using Json = nlohmann::ordered_json;

// Counted from 1 for the reader of the message: index 0 is "chapter 1".
std::string place(std::size_t index) {
    return "chapter " + std::to_string(index + 1);
}

// Seconds as milliseconds. A fraction goes through its shortest decimal spelling, so 12.3455
// rounds as the 12.3455 written in the file, not as the double just below it.
std::optional<std::int64_t> millis(const Json& value) {
    // Tested first, because the library also reports an unsigned number as an integer, and one
    // above the int64 range would be misread there.
    if (value.is_number_unsigned())
        return secondsToMillis(std::to_string(value.get<std::uint64_t>()));
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < 0) return std::nullopt;
        return secondsToMillis(std::to_string(number));
    }
    if (!value.is_number_float()) return std::nullopt;
    char text[64];
    // The shortest spelling of a double has at most 24 characters, so the buffer cannot overflow.
    const auto result = std::to_chars(text, text + sizeof text, value.get<double>());
    return secondsToMillis(std::string_view(text, static_cast<std::size_t>(result.ptr - text)),
                           true);
}

// Moved out of the document, which is read once.
std::optional<std::string> optionalText(Json& chapter, const char* key, std::size_t index) {
    const auto found = chapter.find(key);
    // A missing key and an explicit null both mean absent; any other type than a string is an
    // error.
    if (found == chapter.end() || found->is_null()) return std::nullopt;
    if (!found->is_string())
        throw ChapterListError(place(index), "\"" + std::string(key) + "\" is not a string");
    return std::move(found->get_ref<std::string&>());
}

ChapterMark chapterAt(Json& chapter, std::size_t index) {
    if (!chapter.is_object()) throw ChapterListError(place(index), "is not an object");
    const auto start = chapter.find("startTime");
    if (start == chapter.end()) throw ChapterListError(place(index), "\"startTime\" is missing");
    const auto from = millis(*start);
    if (!from) throw ChapterListError(place(index), "\"startTime\" is not a number of seconds");
    std::optional<std::int64_t> to;
    // A null end counts as no end, while a null "startTime" is refused, because millis takes
    // numbers only.
    if (const auto end = chapter.find("endTime"); end != chapter.end() && !end->is_null()) {
        to = millis(*end);
        if (!to) throw ChapterListError(place(index), "\"endTime\" is not a number of seconds");
        if (*to < *from)
            throw ChapterListError(place(index), "\"endTime\" is before \"startTime\"");
        // Compared in whole milliseconds: 10.0001 and 10.0002 both become 10000, and the chapter
        // is kept without an end instead of with zero length.
        if (*to == *from) to.reset();
    }
    // "toc" and "location" have no place in an episode's chapters.
    return ChapterMark(*from, to, optionalText(chapter, "title", index).value_or(""),
                       optionalText(chapter, "url", index));
}

// Whole seconds stay integers: 90000 is written as 90, and 12345 as 12.345.
Json seconds(std::int64_t ms) {
    if (ms % 1000 == 0) return ms / 1000;
    return static_cast<double>(ms) / 1000.0;
}

} // namespace

NamedPictures parse(std::string_view text) {
    Json document =
        parseChapterJSON(text, "chapters", {"startTime", "endTime", "title", "url", "img"});
    const auto list = document.is_object() ? document.find("chapters") : document.end();
    if (!document.is_object() || list == document.end() || !list->is_array())
        throw ChapterListError("", "This JSON is not a chapter list: expected a JSON array of "
                                   "chapters or a Podcasting 2.0 object with a \"chapters\" "
                                   "list.");
    ChapterCollector chapters;
    for (std::size_t i = 0; i < list->size(); ++i) {
        Json& chapter = (*list)[i];
        ChapterMark mark = chapterAt(chapter, i);
        chapters.add(std::move(mark), optionalText(chapter, "img", i).value_or(""));
    }
    return std::move(chapters).finishNamed();
}

std::string render(const Chapters& chapters, std::span<const std::string> pictures) {
    Json list = Json::array();
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        const ChapterMark& mark = chapters[i];
        Json chapter = {{"startTime", seconds(mark.start)}, {"title", mark.title}};
        // The picture list may be shorter than the chapter list; chapters past its end get no
        // "img".
        if (i < pictures.size() && !pictures[i].empty()) chapter["img"] = pictures[i];
        if (mark.url && !mark.url->empty()) chapter["url"] = *mark.url;
        if (mark.end && *mark.end > mark.start) chapter["endTime"] = seconds(*mark.end);
        list.push_back(std::move(chapter));
    }
    return dumpJSON(Json{{"version", "1.2.0"}, {"chapters", std::move(list)}});
}

} // namespace vellumark::ChapterList::PodcastJSON
