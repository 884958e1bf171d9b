#pragma once

#include "chapters/chapter_format.h"
#include "records/chapter_mark.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Chapter lists in the files podcasters publish and edit, read and written without I/O. Reads
// give the list sorted as the chapter editor sorts it (first chapter at 0), times in whole
// milliseconds, and throw ChapterListError (which names the line or element) for bad input.
namespace vellumark::ChapterList {

// The format of a chapter file by its content; the file name's extension decides when the
// content does not (an empty file, say). Nothing when neither tells.
std::optional<ChapterFormat> detect(std::string_view text, std::string_view fileName = {});

struct Parsed {
    ChapterFormat format;
    Chapters chapters;
    // The picture file each chapter names, as written ("" for none; see ChapterPictures), or
    // empty when the file names none.
    std::vector<std::string> pictures = {};
};

// Reads a chapter file as it was read from disk (a byte-order mark and Windows line ends are
// fine). With `format` the text must be in that format, and text lines form a chapter file in
// which every line is a chapter; without it the format is detected, and text lines are read as
// a description that may hold other lines, which are skipped.
Parsed parse(std::string_view text, std::optional<ChapterFormat> format = std::nullopt,
             std::string_view fileName = {});

// The same for text that is clean already (see cleanInput), so a caller can let the bytes it
// read go before the parse.
Parsed parseClean(const std::string& clean, std::optional<ChapterFormat> format = std::nullopt,
                  std::string_view fileName = {});

// The file's text in `format`. `audioFileName` names the audio file where the format refers
// to it (a CUE sheet's FILE line); `pictures` the picture file of each chapter where the format
// has a place for it (empty, or one a chapter with "" for none).
std::string render(const Chapters& chapters, ChapterFormat format,
                   std::string_view audioFileName = {}, std::span<const std::string> pictures = {});

} // namespace vellumark::ChapterList
