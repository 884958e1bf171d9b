#include "base/text.h"
#include "chapters/chapter_codecs.h"
#include "chapters/chapter_input.h"
#include "chapters/chapter_list_error.h"
#include "chapters/chapter_times.h"

#include <optional>

namespace vellumark::ChapterList::ChapterText {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view skipBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    return text;
}

// Digits and a colon: "1:7x" was meant as a time, "2 guests" or "10.5%" was not.
bool startsLikeATime(std::string_view word) {
    const std::size_t digits = word.find_first_not_of("0123456789");
    return digits > 0 && digits != std::string_view::npos && word[digits] == ':';
}

// The separator between time and title: blanks, optionally a dash with blanks after it.
std::string_view afterSeparator(std::string_view rest) {
    rest = skipBlanks(rest);
    for (std::string_view dash : {"-", "\u2013", "\u2014"}) {
        if (!rest.starts_with(dash)) continue;
        const std::string_view after = rest.substr(dash.size());
        if (after.empty() || isBlank(after.front())) return skipBlanks(after);
    }
    return rest;
}

// "Title <https://...>": the link in angle brackets at the end, as mp4 chapter tools write it.
void splitLink(std::string& title, std::optional<std::string>& url) {
    const std::size_t open = title.rfind('<');
    if (!title.ends_with('>') || open == std::string::npos ||
        (open > 0 && !isBlank(title[open - 1])))
        return;
    url = title.substr(open + 1, title.size() - open - 2);
    title = text::trimSpacesAndTabs(title.substr(0, open));
}

} // namespace

Chapters parse(std::string_view text, bool description) {
    ChapterCollector chapters;
    LineReader lines(text);
    while (const auto next = lines.next()) {
        const std::size_t number = lines.number();
        const std::string line = text::trimSpacesAndTabs(*next);
        if (line.empty()) continue;
        const std::size_t blank = line.find_first_of(" \t");
        const std::string_view time = std::string_view(line).substr(0, blank);
        const auto start = clockToMillis(time, 2);
        if (!start) {
            // A description's prose is skipped, but a chapter line with a typo in its time
            // would be lost without a word.
            if (description && !startsLikeATime(time)) continue;
            const bool digit = time.front() >= '0' && time.front() <= '9';
            throw ChapterListError::atLine(
                number, digit ? "the time " + std::string(time) + " is not h:mm:ss or m:ss"
                              : "the line does not start with a time (h:mm:ss or m:ss)");
        }
        const std::string_view rest =
            blank == std::string::npos ? std::string_view() : std::string_view(line).substr(blank);
        std::string title(afterSeparator(rest));
        // "0:00 -" is a chapter without a title; a bare time is a chapter line cut short.
        const bool dashed = title.size() != skipBlanks(rest).size();
        std::optional<std::string> url;
        splitLink(title, url);
        if (title.empty() && !dashed) {
            if (description) continue;
            throw ChapterListError::atLine(number,
                                           "the chapter at " + std::string(time) + " has no title");
        }
        chapters.add(ChapterMark(*start, std::nullopt, std::move(title), std::move(url)));
    }
    return std::move(chapters).finish();
}

std::string render(const Chapters& chapters) {
    std::string out;
    for (const ChapterMark& mark : chapters) {
        const std::string title = oneLine(mark.title);
        // A title that itself starts with a dash would lose it as the separator.
        const bool dash = afterSeparator(title).size() != title.size();
        out += fullClockText(mark.start) + (dash || title.empty() ? " -" : "") +
               (title.empty() ? "" : " " + title);
        if (mark.url && !mark.url->empty()) out += " <" + oneLine(*mark.url) + ">";
        out += '\n';
    }
    return out;
}

} // namespace vellumark::ChapterList::ChapterText
