#include "chapters/chapter_file.h"

#include "chapters/chapter_input.h"
#include "io/bounded_input.h"

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace vellumark::ChapterList {

Parsed readFile(const std::string& path, std::optional<ChapterFormat> format) {
    Bytes bytes;
    try {
        bytes = readInput(path, maxInputSize);
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::file_too_large) refuseLargeInput();
        throw;
    }
    const std::string clean =
        cleanInput(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    Bytes().swap(bytes); // the clean copy is all the parse needs
    const std::string fileName =
        path == "-" ? std::string() : std::filesystem::path(path).filename().string();
    return parseClean(clean, format, fileName);
}

} // namespace vellumark::ChapterList
