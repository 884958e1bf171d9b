#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// What the two JSON chapter formats share.
namespace vellumark::ChapterList {

// The document, or a ChapterListError naming the line where the JSON breaks.
nlohmann::ordered_json parseJSON(std::string_view text);

// Pretty-printed with two spaces and a final line break.
std::string dumpJSON(const nlohmann::ordered_json& json);

} // namespace vellumark::ChapterList
