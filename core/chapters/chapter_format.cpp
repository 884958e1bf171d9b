/*
 * Answers questions about the chapter formats from one constant table: command-line name to
 * format, file name to format, format to dialog filter. The lookups walk the table from the top,
 * so the order of its rows is both the menu order and the tie-break for an extension that two
 * formats claim. On such a tie chapterFormatForFileName gives no answer, while
 * chapterFormatForExport takes the first row.
 */
#include "chapters/chapter_format.h"

#include "base/text.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace vellumark {

namespace {

using namespace std::string_view_literals;

// The table below keeps spans into these arrays, which works because they have static storage and
// live as long as the program.
constexpr std::array podcastJSONExtensions = {"json"sv};
constexpr std::array podloveExtensions = {"xml"sv, "psc"sv};
constexpr std::array textExtensions = {"txt"sv};
constexpr std::array ffmetadataExtensions = {"ffmeta"sv, "ffmetadata"sv};
constexpr std::array cueExtensions = {"cue"sv};
constexpr std::array audacityExtensions = {"txt"sv};
constexpr std::array webVTTExtensions = {"vtt"sv};
constexpr std::array vellumarkJSONExtensions = {"json"sv};

// Each ChapterFormat value needs a row, since chapterFormatInfo counts on finding one. The array
// size has to grow with the rows, and moving a row can change what an export to a shared extension
// writes.
constexpr std::array<ChapterFormatInfo, 8> formats = {{
    {ChapterFormat::podcastJSON, "podcast-json", "Podcasting 2.0 JSON chapters",
     podcastJSONExtensions, true},
    {ChapterFormat::podlove, "podlove", "Podlove Simple Chapters", podloveExtensions, true},
    {ChapterFormat::text, "text", "Chapter text", textExtensions, false},
    {ChapterFormat::ffmetadata, "ffmetadata", "FFmpeg metadata", ffmetadataExtensions, false},
    {ChapterFormat::cue, "cue", "CUE sheet", cueExtensions, false},
    {ChapterFormat::audacity, "audacity", "Audacity labels", audacityExtensions, false},
    {ChapterFormat::webVTT, "webvtt", "WebVTT chapters", webVTTExtensions, false},
    // Carries the pictures themselves, not names of picture files.
    {ChapterFormat::vellumarkJSON, "vellumark-json", "Vellumark chapter list",
     vellumarkJSONExtensions, false},
}};

std::string patterns(std::span<const std::string_view> extensions) {
    std::string out;
    // The space goes before each pattern but the first: "xml" and "psc" give "*.xml *.psc".
    for (std::string_view extension : extensions)
        out += (out.empty() ? "*." : " *.") + std::string(extension);
    return out;
}

} // namespace

std::span<const ChapterFormatInfo> chapterFormats() {
    return formats;
}

const ChapterFormatInfo& chapterFormatInfo(ChapterFormat format) {
    return *std::find_if(formats.begin(), formats.end(),
                         [&](const ChapterFormatInfo& info) { return info.format == format; });
}

std::optional<ChapterFormat> chapterFormatNamed(std::string_view name) {
    for (const ChapterFormatInfo& info : formats)
        if (info.name == name) return info.format;
    return std::nullopt;
}

std::optional<ChapterFormat> chapterFormatForFileName(std::string_view fileName) {
    std::string extension = std::filesystem::path(fileName).extension().string();
    // std::filesystem sees no extension in a name such as ".cue", where the dot comes first, so
    // that gives no format.
    if (extension.empty()) return std::nullopt;
    // The table is in lower case, so "Show.CUE" has to become "cue" to match.
    extension = text::lowercased(extension.substr(1));
    std::optional<ChapterFormat> found;
    for (const ChapterFormatInfo& info : formats) {
        if (std::find(info.extensions.begin(), info.extensions.end(), extension) ==
            info.extensions.end())
            continue;
        if (found) return std::nullopt; // ".json" and ".txt" are claimed twice
        found = info.format;
    }
    return found;
}

ChapterFormat chapterFormatForExport(std::optional<ChapterFormat> chosen,
                                     std::string_view fileName) {
    if (chosen) return *chosen;
    std::string extension = std::filesystem::path(fileName).extension().string();
    if (!extension.empty()) {
        extension = text::lowercased(extension.substr(1));
        // The search stops at the first claim: "a.txt" gives text, whose row stands before the one
        // for audacity.
        for (const ChapterFormatInfo& info : formats)
            if (std::find(info.extensions.begin(), info.extensions.end(), extension) !=
                info.extensions.end())
                return info.format;
    }
    return ChapterFormat::podcastJSON;
}

std::string chapterFileFilter(ChapterFormat format) {
    const ChapterFormatInfo& info = chapterFormatInfo(format);
    return std::string(info.label) + " (" + patterns(info.extensions) + ")";
}

std::vector<std::string> chapterFileFilters() {
    // The rows name ten extensions, "json" and "txt" twice each, so eight are left for the
    // combined filter.
    std::vector<std::string_view> every;
    for (const ChapterFormatInfo& info : formats)
        for (std::string_view extension : info.extensions)
            if (std::find(every.begin(), every.end(), extension) == every.end())
                every.push_back(extension);
    std::vector<std::string> filters = {"Chapter files (" + patterns(every) + ")"};
    // The filter of the format at index i lands at i + 1, behind the combined one.
    for (const ChapterFormatInfo& info : formats) filters.push_back(chapterFileFilter(info.format));
    return filters;
}

} // namespace vellumark
