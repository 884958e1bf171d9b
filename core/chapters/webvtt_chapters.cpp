/*
 * Reads the cues of a WebVTT file as chapters, one per cue, and writes chapters as cues. Reading
 * is a single forward pass: one current line, shared by the main loop and its block skipper, moves
 * past the header, comment and style blocks, optional identifiers, timings and cue text, with
 * blank lines separating the blocks. A malformed timing stops the import with its line number.
 * Writing escapes the characters that reading resolves, so a title with markup characters survives
 * the round trip.
 */
#include "base/text.h"
#include "chapters/chapter_codecs.h"
#include "chapters/chapter_input.h"
#include "chapters/chapter_list_error.h"
#include "chapters/chapter_times.h"

#include <optional>
#include <utility>

namespace vellumark::ChapterList::WebVTT {

namespace {

bool digits(std::string_view text, std::size_t count) {
    return text.size() == count && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "mm:ss.ttt" or "hh:mm:ss.ttt" (hours two digits or more), exactly as WebVTT spells them.
std::optional<std::int64_t> timestamp(std::string_view text) {
    // Checks the spelling from the right: three digits after the point, two for the seconds, two
    // for the minutes. The value itself comes from clockToMillis, which is looser about form, so
    // "1:02.500" has to be refused here.
    const std::size_t point = text.rfind('.');
    if (point == std::string_view::npos || !digits(text.substr(point + 1), 3)) return std::nullopt;
    const std::string_view clock = text.substr(0, point);
    const std::size_t last = clock.rfind(':');
    if (last == std::string_view::npos || !digits(clock.substr(last + 1), 2)) return std::nullopt;
    // For a colon at position 0 the search start wraps round to npos and finds that same colon
    // again; the test for before < 2 then refuses the text.
    const std::size_t before = clock.rfind(':', last - 1);
    if (before == std::string_view::npos) {
        if (!digits(clock.substr(0, last), 2)) return std::nullopt;
    } else if (!digits(clock.substr(before + 1, last - before - 1), 2) || before < 2) {
        return std::nullopt;
    }
    return clockToMillis(text, 2);
}

std::int64_t timeAt(std::string_view text, std::size_t line) {
    const auto ms = timestamp(text);
    if (!ms)
        throw ChapterListError::atLine(line, "the time " + std::string(text) +
                                                 " is not hh:mm:ss.ttt or mm:ss.ttt");
    return *ms;
}

// Cue text as plain text: tags dropped, character references resolved.
std::string plainText(std::string_view cue) {
    static constexpr std::pair<std::string_view, std::string_view> references[] = {
        {"&amp;", "&"},       {"&lt;", "<"},       {"&gt;", ">"},
        {"&nbsp;", "\u00A0"}, {"&lrm;", "\u200E"}, {"&rlm;", "\u200F"}};
    std::string out;
    out.reserve(cue.size()); // never longer: every reference is at least as long as its value
    for (std::size_t i = 0; i < cue.size();) {
        if (cue[i] == '<') {
            const std::size_t close = cue.find('>', i);
            // An unclosed tag swallows the rest of the cue.
            if (close == std::string_view::npos) break;
            i = close + 1;
            continue;
        }
        bool replaced = false;
        // One pass only, so the text a reference yields is not read again: "&amp;lt;" becomes
        // "&lt;", not "<". References outside the table stay as written.
        for (const auto& [name, value] : references)
            if (cue.substr(i).starts_with(name)) {
                out += value;
                i += name.size();
                replaced = true;
                break;
            }
        if (!replaced) out += cue[i++];
    }
    return out;
}

// Escaping ">" also keeps an arrow in a title from looking like a cue timing: "a --> b" is written
// as "a --&gt; b".
std::string escaped(std::string_view title) {
    std::string out;
    for (char c : title) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

bool isBlank(std::string_view line) {
    return text::trimSpacesAndTabs(line).empty();
}

} // namespace

Chapters parse(std::string_view text) {
    LineReader lines(text);
    std::optional<std::string_view> line = lines.next();
    // The signature must stand alone or be followed by a space or tab: "WEBVTT chapters" is
    // accepted, "WEBVTTX" is not.
    if (!line || !line->starts_with("WEBVTT") ||
        (line->size() > 6 && (*line)[6] != ' ' && (*line)[6] != '\t'))
        throw ChapterListError::atLine(1, "a WebVTT file starts with WEBVTT");

    ChapterCollector chapters;
    // Leaves the current line on the blank line that ends the block, or empty at the end of the
    // file.
    const auto skipBlock = [&] {
        while (line && !isBlank(*line)) line = lines.next();
    };
    skipBlock(); // the header
    while (line) {
        if (isBlank(*line)) {
            line = lines.next();
            continue;
        }
        if (line->find("-->") == std::string_view::npos) {
            if (line->starts_with("NOTE") || line->starts_with("STYLE") ||
                line->starts_with("REGION")) {
                skipBlock();
                continue;
            }
            // The cue's identifier; its timing follows.
            const std::size_t identifier = lines.number();
            line = lines.next();
            // The error points at the line found in place of the timing, or at the identifier when
            // a blank line or the end of the file follows it.
            if (!line || isBlank(*line) || line->find("-->") == std::string_view::npos)
                throw ChapterListError::atLine(line && !isBlank(*line) ? lines.number()
                                                                       : identifier,
                                               "expected a cue timing (start --> end)");
        }
        const std::size_t timing = lines.number();
        const std::size_t arrow = line->find("-->");
        const std::string startText = text::trimSpacesAndTabs(line->substr(0, arrow));
        const std::string after = text::trimSpacesAndTabs(line->substr(arrow + 3));
        // Cue settings may follow the end time: from "00:05.000 align:start" only "00:05.000" is
        // kept.
        const std::string endText = after.substr(0, after.find_first_of(" \t"));
        const std::int64_t start = timeAt(startText, timing);
        const std::int64_t stop = timeAt(endText, timing);
        if (stop < start) throw ChapterListError::atLine(timing, "the end is before the start");

        std::string title;
        for (line = lines.next(); line && !isBlank(*line); line = lines.next()) {
            // True from the second text line on, so lines are joined by one space with none in
            // front. Tags are dropped after joining, which lets one span two lines.
            if (lines.number() > timing + 1) title += ' ';
            title += *line;
        }
        // A cue that ends where it starts gives a chapter without an end.
        chapters.add(ChapterMark(start, stop > start ? std::optional(stop) : std::nullopt,
                                 plainText(title)));
    }
    return std::move(chapters).finish();
}

std::string render(const Chapters& chapters) {
    std::string out = "WEBVTT\n";
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        out += '\n';
        // A cue cannot be written without an end, but a mark may lack one, so renderedEnd supplies
        // it from the list. The title is put on one line first, because a blank line inside it
        // would end the cue.
        out += fullClockText(chapters[i].start) + " --> " +
               fullClockText(renderedEnd(chapters, i)) + "\n" +
               escaped(oneLine(chapters[i].title)) + "\n";
    }
    return out;
}

} // namespace vellumark::ChapterList::WebVTT
