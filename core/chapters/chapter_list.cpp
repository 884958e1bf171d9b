/*
 * Picks the codec for a chapter list and hands the work to it. Parsing goes from the size check
 * through cleaning to `parseClean`, which uses the format the caller chose or asks `detect`.
 * Detection trusts content before the file name: fixed opening words first, then the first
 * character that is not blank, then the shape of the lines. Rendering is a plain dispatch that
 * passes the pictures and the audio file name only to the formats that take them.
 */
#include "chapters/chapter_list.h"

#include "base/text.h"
#include "chapters/chapter_codecs.h"
#include "chapters/chapter_input.h"
#include "chapters/chapter_list_error.h"
#include "chapters/chapter_times.h"

namespace vellumark::ChapterList {

namespace {

std::string_view firstWord(std::string_view line) {
    // A blank line has no first word; the view is cut to empty here, since substr would throw on
    // npos.
    line = line.substr(line.find_first_not_of(" \t") == std::string_view::npos
                           ? line.size()
                           : line.find_first_not_of(" \t"));
    return line.substr(0, line.find_first_of(" \t"));
}

bool isAudacityLine(std::string_view line) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return false;
    const std::size_t next = line.find('\t', tab + 1);
    // With no second tab the count wraps and substr stops at the end of the line, so a label line
    // without a title still qualifies.
    return secondsToMillis(line.substr(0, tab)) &&
           secondsToMillis(line.substr(tab + 1, next - tab - 1));
}

std::optional<ChapterFormat> detectByLines(std::string_view text) {
    std::string_view first;
    LineReader lines(text);
    while (const auto line = lines.next())
        if (!text::trimSpacesAndTabs(*line).empty()) {
            first = *line;
            break;
        }
    // This test comes first because it is the strictest: both of the first two tab-separated
    // fields must read as seconds.
    if (isAudacityLine(first)) return ChapterFormat::audacity;
    const std::string_view command = firstWord(first);
    const bool cueFile = command == "FILE" || command == "TRACK";
    // These words can also open ordinary prose or a description, so they count as a CUE sheet only
    // when some line starts with INDEX. FILE or TRACK is enough alone.
    const bool cueHeader = command == "REM" || command == "TITLE" || command == "PERFORMER";
    bool hasIndex = false, hasTime = false;
    LineReader again(text);
    while (const auto line = again.next()) {
        const std::string_view word = firstWord(*line);
        hasIndex = hasIndex || word == "INDEX";
        // One line that starts with a time is enough, wherever it stands, so a description with an
        // introduction above its "00:00 Start" lines is still found.
        hasTime = hasTime || clockToMillis(word, 2).has_value();
    }
    // The CUE test goes before the time test, so a sheet that also has a line starting with a time
    // is not taken for chapter text.
    if (cueFile || (cueHeader && hasIndex)) return ChapterFormat::cue;
    if (hasTime) return ChapterFormat::text;
    return std::nullopt;
}

Parsed named(ChapterFormat format, NamedPictures read) {
    return {format, std::move(read.chapters), std::move(read.pictures)};
}

} // namespace

std::optional<ChapterFormat> detect(std::string_view text, std::string_view fileName) {
    // `parseClean` passes text that has been through `cleanInput`, but a direct caller may pass
    // the raw text with its mark.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    // These two must stand at the very start of the text; a blank line before them leads to the
    // tests below instead.
    if (text.starts_with(";FFMETADATA")) return ChapterFormat::ffmetadata;
    if (text.starts_with("WEBVTT")) return ChapterFormat::webVTT;
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start != std::string_view::npos) {
        // An opening bracket settles the format even against the name: text starting with "{" is
        // read as Podcasting 2.0 JSON though the file is called "list.vtt".
        switch (text[start]) {
        case '<':
            return ChapterFormat::podlove;
        case '{':
            return ChapterFormat::podcastJSON;
        case '[':
            return ChapterFormat::vellumarkJSON;
        default:
            if (const auto found = detectByLines(text)) return found;
        }
    }
    // Reached by blank text and by lines that nothing above recognised. A name ending in ".txt"
    // does not help here, because two formats claim it.
    if (const auto byName = chapterFormatForFileName(fileName)) return byName;
    if (start == std::string_view::npos) return ChapterFormat::text; // nothing: no chapters
    return std::nullopt;
}

Parsed parse(std::string_view text, std::optional<ChapterFormat> format,
             std::string_view fileName) {
    // The check comes before `cleanInput`, so an input over the limit is refused before any copy
    // of it is made.
    if (text.size() > maxInputSize) refuseLargeInput();
    return parseClean(cleanInput(text), format, fileName);
}

Parsed parseClean(const std::string& clean, std::optional<ChapterFormat> format,
                  std::string_view fileName) {
    // Noted before `format` is filled in, as afterwards a detected format looks the same as a
    // chosen one.
    const bool detected = !format;
    if (!format) format = detect(clean, fileName);
    if (!format)
        throw ChapterListError("", "This is not a chapter list in a format Vellumark reads "
                                   "(Podcasting 2.0 JSON, Podlove Simple Chapters, chapter "
                                   "text, ffmpeg metadata, CUE sheet, Audacity labels, WebVTT "
                                   "or a Vellumark chapter list).");
    switch (*format) {
    case ChapterFormat::podcastJSON:
        return named(*format, PodcastJSON::parse(clean));
    case ChapterFormat::podlove:
        return named(*format, Podlove::parse(clean));
    case ChapterFormat::text:
        // Text that was only detected may be a description, so its other lines are skipped; when
        // the caller chose this format, a line that is neither blank nor a chapter is an error.
        return {*format, ChapterText::parse(clean, detected)};
    case ChapterFormat::ffmetadata:
        return {*format, FFMetadata::parse(clean)};
    case ChapterFormat::cue:
        return {*format, CueSheet::parse(clean)};
    case ChapterFormat::audacity:
        return {*format, AudacityLabels::parse(clean)};
    case ChapterFormat::webVTT:
        return {*format, WebVTT::parse(clean)};
    case ChapterFormat::vellumarkJSON:
        return {*format, VellumarkJSON::parse(clean)};
    }
    // Each named format returns above, so this is reached only by a value outside the enumeration.
    throw ChapterListError("", "Unknown chapter format.");
}

std::string render(const Chapters& chapters, ChapterFormat format, std::string_view audioFileName,
                   std::span<const std::string> pictures) {
    switch (format) {
    case ChapterFormat::podcastJSON:
        return PodcastJSON::render(chapters, pictures);
    case ChapterFormat::podlove:
        return Podlove::render(chapters, pictures);
    case ChapterFormat::text:
        return ChapterText::render(chapters);
    case ChapterFormat::ffmetadata:
        return FFMetadata::render(chapters);
    case ChapterFormat::cue:
        return CueSheet::render(chapters, audioFileName);
    case ChapterFormat::audacity:
        return AudacityLabels::render(chapters);
    case ChapterFormat::webVTT:
        return WebVTT::render(chapters);
    case ChapterFormat::vellumarkJSON:
        return VellumarkJSON::render(chapters);
    }
    // Like the throw at the end of `parseClean`, this serves only values outside the enumeration,
    // but it gives an empty text instead of an error.
    return {};
}

} // namespace vellumark::ChapterList
