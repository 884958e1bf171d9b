#pragma once

#include "chapters/chapter_format.h"
#include "chapters/chapter_pictures.h"
#include "records/chapter_mark.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>

// Chapter files by path, the one way the command line and the window read and write them.
namespace vellumark {

// Reads the chapter file at `path` ("-" reads standard input), no more than
// ChapterList::maxInputSize bytes, and parses it as ChapterList::parse does (in `format`, or
// detected from the content, then the name). The pictures it names are read as
// ChapterPictures::load reads them, relative to the file's folder (for standard input, the
// current folder). Throws ChapterListError for bad content or an input over the limit,
// std::system_error when the file cannot be read.
ChapterPictures::Loaded loadChapterFile(const std::string& path,
                                        std::optional<ChapterFormat> format = std::nullopt);

// Refuses, with a VellumarkError, a chapter file at `path` that is the audio file at
// `episodePath` the chapters come from: writing it would destroy the episode. The same file is
// known by identity, so a hard link or another spelling of the path is refused too.
void checkNotTheEpisode(const std::filesystem::path& path,
                        const std::filesystem::path& episodePath);

// Writes `chapters` in `format` to `path`, replacing a file there in one step (the old one
// stays whole until the new one is complete). `episodePath` is the audio file they come from:
// refused as checkNotTheEpisode says, and named where the format refers to it (a CUE sheet's
// FILE line). `pictureNames` names each chapter's picture file where the format has a place
// for one (empty, or one per chapter with "" for none). Throws VellumarkError or
// std::system_error.
void saveChapterFile(const Chapters& chapters, const std::filesystem::path& path,
                     ChapterFormat format, const std::filesystem::path& episodePath,
                     std::span<const std::string> pictureNames = {});

} // namespace vellumark
