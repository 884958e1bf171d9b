#pragma once

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// What the two JSON chapter formats share.
namespace vellumark::ChapterList {

// The parts of a JSON chapter file that its reader looks at, or a ChapterListError naming the
// line where the JSON breaks. The list is the document itself or, with a `listKey`, that member
// of the document; its elements keep only the members named in `chapterKeys`, and a member
// that is an object or array is kept empty. Everything else is read past without being built,
// so the cost stays in proportion to the input however many keys or values it holds, and a
// list longer than the chapter limit is refused as soon as it is seen.
nlohmann::ordered_json parseChapterJSON(std::string_view text, std::string_view listKey,
                                        std::initializer_list<std::string_view> chapterKeys);

// Pretty-printed with two spaces and a final line break.
std::string dumpJSON(const nlohmann::ordered_json& json);

} // namespace vellumark::ChapterList
