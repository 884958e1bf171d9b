#pragma once

#include "chapters/chapter_format.h"
#include "command.h"
#include "records/chapter_mark.h"
#include "tagged_file/tagged_file.h"

#include <optional>
#include <string>

namespace vellumark::cli {

// `chapters export FILE` and `chapters import FILE CHAPTERS`.
Command addChaptersCommand(CLI::App& parent);

// The chapters of a chapter file ("-" reads standard input), in `format` or detected; says on
// standard error how many it read and in which format. Throws ChapterListError for bad content
// and std::system_error when the file cannot be read.
Chapters readChapterFile(const std::string& path, std::optional<ChapterFormat> format);

// What a person should know when saving `after` (read as `before`) with `options` would leave
// chapter pictures out: an MP4 file holds them only in the QuickTime chapter track. Empty when
// nothing is lost.
std::string mp4PicturesNote(const TaggedFile& before, const TaggedFile& after,
                            const SaveOptions& options);

} // namespace vellumark::cli
