#pragma once

#include "chapters/chapter_list.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Chapter pictures kept as files beside a chapter list, as Podcasting 2.0 JSON ("img") and
// Podlove Simple Chapters ("image") name them: read into the chapters of a list, and written
// out for a list to name. The command line and the window both import and export through here.
namespace vellumark::ChapterPictures {

// A chapter list read with its pictures.
struct Loaded {
    ChapterFormat format = ChapterFormat::podcastJSON;
    Chapters chapters;
    // Pictures named by a web address (http:, https: or any scheme but file:): not fetched.
    std::size_t webAddresses = 0;

    // What was left out, for a person ("2 chapter pictures are web addresses and were not
    // fetched"), or "" when nothing was.
    std::string note() const;
};

// Gives each chapter of `parsed` the picture its list names: a path (relative to `folder`
// unless it starts with "/") or a file: URL (file:///x, file://localhost/x, file:/x; %XX
// decoded). A picture must be a PNG or JPEG file of at most maxArtworkSize bytes; one file
// named by several chapters is read once and shared. Throws ChapterListError naming the chapter
// for a picture that cannot be read, is not a PNG or JPEG, or is not on this computer
// ("chapter 2: the picture pics/b.png cannot be read: No such file or directory").
Loaded load(ChapterList::Parsed parsed, const std::filesystem::path& folder);

// The file name of the picture of chapter `index` (from 0) of a list of `count`: the number
// from 1 with at least two digits and as many as the count needs, the extension from the MIME
// type ("chapter-03.png", "chapter-117.jpg").
std::string fileName(std::size_t index, std::size_t count, const Artwork& picture);

struct Exported {
    // For each chapter, the name a chapter list gives its picture ("" for none).
    std::vector<std::string> names;
    std::size_t written = 0;
};

// Writes the picture of every chapter that has one into `folder` (made when missing) under
// `fileName`, each replaced in one step, and gives the names a chapter list uses for them:
// `urlPrefix` followed by the file name when there is a prefix (the address the pictures will
// be uploaded to), else the file's path relative to `listFolder`, the folder of the chapter list.
// A name in `folder` that holds anything but a regular file (a folder, a symbolic link) is
// refused before any picture is written, so a planted link is never followed. Throws
// VellumarkError or std::system_error; pictures written before a failure stay.
Exported exportTo(const Chapters& chapters, const std::filesystem::path& folder,
                  const std::filesystem::path& listFolder,
                  const std::optional<std::string>& urlPrefix = std::nullopt);

} // namespace vellumark::ChapterPictures
