#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellumark {

// The chapter-list file formats Vellumark reads and writes.
enum class ChapterFormat {
    podcastJSON,   // Podcasting 2.0 JSON chapters
    podlove,       // Podlove Simple Chapters (XML)
    text,          // one "time title" line per chapter (mp4 chapter tools, video descriptions)
    ffmetadata,    // ffmpeg's metadata file
    cue,           // CUE sheet
    audacity,      // Audacity label track
    webVTT,        // WebVTT chapters
    vellumarkJSON, // our own JSON array of marks
};

struct ChapterFormatInfo {
    ChapterFormat format;
    std::string_view name;                        // command-line name: "podcast-json", "cue"...
    std::string_view label;                       // for people: "Podcasting 2.0 JSON chapters"
    std::span<const std::string_view> extensions; // lower case, without the dot; first is default
    bool namesPictures;                           // has a place for each chapter's picture
};

// Every format, in the order menus list them.
std::span<const ChapterFormatInfo> chapterFormats();

const ChapterFormatInfo& chapterFormatInfo(ChapterFormat format);
std::optional<ChapterFormat> chapterFormatNamed(std::string_view name);

// The format a file name's extension suggests, when only one claims it ("x.vtt", "x.cue").
std::optional<ChapterFormat> chapterFormatForFileName(std::string_view fileName);

// The format a chapter list is written in: `chosen` when there is one (a command-line option, a
// save panel's filter); else the first format, in menu order, that claims the file name's
// extension (".txt" is chapter text, ".json" Podcasting 2.0); else Podcasting 2.0 JSON.
ChapterFormat chapterFormatForExport(std::optional<ChapterFormat> chosen,
                                     std::string_view fileName);

// A file-dialog filter: "CUE sheet (*.cue)".
std::string chapterFileFilter(ChapterFormat format);

// One filter per format, after a first one that takes every chapter file.
std::vector<std::string> chapterFileFilters();

} // namespace vellumark
