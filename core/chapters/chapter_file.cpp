/*
 * Moves chapter lists between files and memory. Loading reads the bytes under a size limit, cleans
 * and parses them, then has the pictures they name loaded relative to the list's folder. Saving
 * first compares the target with the episode, then renders the whole text in memory and only then
 * replaces the file, so a refusal or a failed render leaves the target as it was.
 */
#include "chapters/chapter_file.h"

#include "chapters/chapter_input.h"
#include "chapters/chapter_list.h"
#include "io/bounded_input.h"
#include "io/file_pieces.h"
#include "io/safe_replace.h"
#include "records/vellumark_error.h"

#include <string_view>
#include <sys/stat.h>
#include <system_error>

namespace vellumark {

namespace {

namespace fs = std::filesystem;

ChapterList::Parsed readList(const std::string& path, std::optional<ChapterFormat> format) {
    Bytes bytes;
    try {
        bytes = readInput(path, ChapterList::maxInputSize);
    } catch (const std::system_error& error) {
        // Only the size error turns into a ChapterListError; other system errors go on to the
        // caller with their own code.
        if (error.code() == std::errc::file_too_large) ChapterList::refuseLargeInput();
        throw;
    }
    const std::string clean = ChapterList::cleanInput(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    Bytes().swap(bytes); // the clean copy is all the parse needs
    // Standard input has no name, so detection has only the content to go on.
    const std::string fileName = path == "-" ? std::string() : fs::path(path).filename().string();
    return ChapterList::parseClean(clean, format, fileName);
}

} // namespace

ChapterPictures::Loaded loadChapterFile(const std::string& path,
                                        std::optional<ChapterFormat> format) {
    const fs::path folder = path == "-" ? fs::path(".") : fs::path(path).parent_path();
    return ChapterPictures::load(readList(path, format), folder);
}

void checkNotTheEpisode(const fs::path& path, const fs::path& episodePath) {
    if (episodePath.empty()) return;
    // A target that cannot be looked at is not there yet (or the write will say why).
    struct stat target {};
    struct stat episode {};
    // stat follows symbolic links, so a link that leads to the episode compares equal as well.
    if (::stat(path.c_str(), &target) != 0 || ::stat(episodePath.c_str(), &episode) != 0) return;
    // An inode number is unique only within one device, so both have to match.
    if (target.st_dev == episode.st_dev && target.st_ino == episode.st_ino)
        throw VellumarkError("This is the episode the chapters come from; choose another file.");
}

void saveChapterFile(const Chapters& chapters, const fs::path& path, ChapterFormat format,
                     const fs::path& episodePath, std::span<const std::string> pictureNames) {
    checkNotTheEpisode(path, episodePath);
    const std::string text =
        ChapterList::render(chapters, format, episodePath.filename().string(), pictureNames);
    FilePieces document;
    document.add(Bytes(text.begin(), text.end()));
    replaceFile(path, [&](int fd) { writePieces(fd, document, -1); });
}

} // namespace vellumark
