#include "chapters/chapter_codecs.h"
#include "chapters/chapter_input.h"
#include "chapters/chapter_json.h"
#include "chapters/chapter_list_error.h"

#include <optional>

namespace vellumark::ChapterList::VellumarkJSON {

namespace {

using Json = nlohmann::ordered_json;

ChapterListError problem(std::size_t index, const std::string& what) {
    return ChapterListError("", "chapter " + std::to_string(index + 1) + " " + what);
}

// {"start": ms, "end": ms, "title": "...", "url": "..."}; other keys are ignored.
ChapterMark chapterAt(const Json& item, std::size_t index) {
    if (!item.is_object()) throw problem(index, "is not an object");
    const auto start = item.find("start");
    if (start == item.end() || !start->is_number_integer() || start->get<std::int64_t>() < 0)
        throw problem(index, "needs \"start\" as a whole, non-negative number of milliseconds");
    // An end that is not after the start says nothing a saved list would keep.
    std::optional<std::int64_t> end;
    if (const auto found = item.find("end"); found != item.end() && !found->is_null()) {
        if (!found->is_number_integer())
            throw problem(index, "has an \"end\" that is not a whole number of milliseconds");
        if (found->get<std::int64_t>() > start->get<std::int64_t>())
            end = found->get<std::int64_t>();
    }
    const auto title = item.find("title");
    if (title == item.end() || !title->is_string())
        throw problem(index, "needs \"title\" as a string");
    std::optional<std::string> url;
    if (const auto found = item.find("url"); found != item.end() && !found->is_null()) {
        if (!found->is_string()) throw problem(index, "has a \"url\" that is not a string");
        url = found->get<std::string>();
    }
    return ChapterMark(start->get<std::int64_t>(), end, title->get<std::string>(), std::move(url));
}

} // namespace

Chapters parse(std::string_view text) {
    const Json document = parseJSON(text);
    if (!document.is_array())
        throw ChapterListError("", "This JSON is not a chapter list: expected a JSON array of "
                                   "chapters.");
    ChapterCollector chapters;
    for (std::size_t i = 0; i < document.size(); ++i) chapters.add(chapterAt(document[i], i));
    return std::move(chapters).finish();
}

std::string render(const Chapters& chapters) {
    Json list = Json::array();
    for (const ChapterMark& mark : chapters) list.push_back(mark);
    return dumpJSON(list);
}

} // namespace vellumark::ChapterList::VellumarkJSON
