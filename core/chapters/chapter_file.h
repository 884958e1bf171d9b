#pragma once

#include "chapters/chapter_list.h"

#include <optional>
#include <string>

namespace vellumark::ChapterList {

// Reads and parses the chapter file at `path` ("-" reads standard input) as `parse` does,
// reading no more than `maxInputSize` bytes and one more. Throws ChapterListError for bad
// content or an input over the limit, std::system_error when the file cannot be read.
Parsed readFile(const std::string& path, std::optional<ChapterFormat> format = std::nullopt);

} // namespace vellumark::ChapterList
