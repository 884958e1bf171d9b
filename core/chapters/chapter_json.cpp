#include "chapters/chapter_json.h"

#include "chapters/chapter_input.h"
#include "chapters/chapter_list_error.h"

namespace vellumark::ChapterList {

nlohmann::ordered_json parseJSON(std::string_view text) {
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::parse_error& error) {
        // `byte` counts from 1 and points just past the character that broke the parse.
        const std::size_t at = error.byte > 0 ? error.byte - 1 : 0;
        const bool cutShort = at >= text.size();
        throw ChapterListError::atLine(
            lineAt(text, at), cutShort ? "not valid JSON: it ends too early" : "not valid JSON");
    } catch (const nlohmann::json::exception&) {
        // The only other failure of a parse: a number beyond the range of a double.
        throw ChapterListError("", "This JSON holds a number too large to be a time.");
    }
}

std::string dumpJSON(const nlohmann::ordered_json& json) {
    return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

} // namespace vellumark::ChapterList
