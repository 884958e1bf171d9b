/*
 * Reads and writes label lines of the form start, tab, end, tab, title, with times in seconds in
 * the file and in milliseconds in memory. Reading turns one line at a time into a mark and leaves
 * the sorting to the collector at the end; the first bad line throws with its number. Writing
 * keeps the order of the list it is given.
 */
#include "chapters/chapter_codecs.h"
#include "chapters/chapter_input.h"
#include "chapters/chapter_list_error.h"
#include "chapters/chapter_times.h"

#include <optional>

namespace vellumark::ChapterList::AudacityLabels {

namespace {

std::int64_t seconds(std::string_view field, std::size_t line) {
    const auto ms = secondsToMillis(field);
    if (!ms)
        throw ChapterListError::atLine(line, "the time " + std::string(field) +
                                                 " is not a number of seconds");
    return *ms;
}

} // namespace

Chapters parse(std::string_view text) {
    ChapterCollector chapters;
    LineReader lines(text);
    while (const auto next = lines.next()) {
        const std::string_view line = *next;
        // The reader counts a line as it hands it over, so the number is taken after `next`;
        // skipped lines count too, which keeps error messages in step with the file.
        const std::size_t number = lines.number();
        // A spectral label's frequency range follows its label on a line starting "\".
        if (line.empty() || line.starts_with('\\')) continue;
        const std::size_t firstTab = line.find('\t');
        if (firstTab == std::string_view::npos)
            throw ChapterListError::atLine(number,
                                           "expected start, end and label separated by tabs");
        const std::size_t secondTab = line.find('\t', firstTab + 1);
        const std::int64_t start = seconds(line.substr(0, firstTab), number);
        // Without a second tab, `secondTab` is npos and the count wraps to a huge number, which
        // substr cuts to the rest of the line: "1.5", tab, "4" reads as a region with no title.
        const std::int64_t end =
            seconds(line.substr(firstTab + 1, secondTab - firstTab - 1), number);
        if (end < start) throw ChapterListError::atLine(number, "the end is before the start");
        const std::string_view label =
            secondTab == std::string_view::npos ? std::string_view() : line.substr(secondTab + 1);
        // A point label marks a start; a region label also gives the end.
        chapters.add(ChapterMark(start, end > start ? std::optional(end) : std::nullopt,
                                 std::string(label)));
    }
    return std::move(chapters).finish();
}

std::string render(const Chapters& chapters) {
    std::string out;
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        const ChapterMark& mark = chapters[i];
        // The line needs an end field, so a mark with no end after its start repeats the start,
        // which `parse` turns back into a mark without an end.
        const std::int64_t end = mark.end && *mark.end > mark.start ? *mark.end : mark.start;
        out += sixDecimalSecondsText(mark.start) + '\t' + sixDecimalSecondsText(end) + '\t' +
               oneLine(mark.title, true) + '\n';
    }
    return out;
}

} // namespace vellumark::ChapterList::AudacityLabels
