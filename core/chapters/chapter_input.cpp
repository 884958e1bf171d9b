/*
 * Holds the steps that the chapter readers and writers have in common. A reader draws lines from a
 * LineReader, which only moves a view along the text, and hands each chapter to a
 * ChapterCollector, which enforces the limit and sorts once at the end. The text behind a
 * LineReader must therefore outlive the lines it gives. Writers use renderedEnd and oneLine to fit
 * a mark to a stricter format.
 */
#include "chapters/chapter_input.h"

#include "base/text.h"
#include "chapters/chapter_list_error.h"

#include <algorithm>
#include <numeric>

namespace vellumark::ChapterList {

void refuseLargeInput() {
    throw ChapterListError("", "This file is larger than 64 MB, too large for a chapter list.");
}

void refuseManyChapters() {
    throw ChapterListError("", "The list has more than 10,000 chapters, more than an episode "
                               "can hold.");
}

std::string cleanInput(std::string_view raw) {
    if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
    return text::fromUTF8(raw);
}

std::optional<std::string_view> LineReader::next() {
    if (rest_.empty()) return std::nullopt;
    // The last line may lack a line break; find then gives npos and the line runs to the end of
    // the text.
    const std::size_t end = std::min(rest_.find('\n'), rest_.size());
    std::string_view line = rest_.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // "a\n" leaves nothing after its break and so counts as one line, while the empty line inside
    // "a\n\nb" is given as an empty view.
    rest_.remove_prefix(std::min(end + 1, rest_.size()));
    ++number_;
    return line;
}

std::size_t lineAt(std::string_view text, std::size_t offset) {
    offset = std::min(offset, text.size());
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

void ChapterCollector::add(ChapterMark mark) {
    add(std::move(mark), std::string());
}

void ChapterCollector::add(ChapterMark mark, std::string picture) {
    if (chapters_.size() == maxChapters) refuseManyChapters();
    // `pictures_` is either empty or as long as `chapters_`. If the third chapter is the first
    // with a picture, two empty names are filled in before its own is added.
    if (!picture.empty() && pictures_.size() < chapters_.size()) pictures_.resize(chapters_.size());
    if (!picture.empty() || !pictures_.empty()) pictures_.push_back(std::move(picture));
    chapters_.push_back(std::move(mark));
}

Chapters ChapterCollector::finish() && {
    return std::move(*this).finishNamed().chapters;
}

NamedPictures ChapterCollector::finishNamed() && {
    if (pictures_.empty()) {
        sortChapters(chapters_);
        return {std::move(chapters_), {}};
    }
    // The same stable order as sortChapters, applied to the names too.
    std::vector<std::size_t> order(chapters_.size());
    // Sorting indices lets one order move both lists: starts 5000, 0, 5000 give 1, 0, 2, with the
    // equal starts still in file order.
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return chapters_[a].start < chapters_[b].start;
    });
    NamedPictures sorted;
    sorted.chapters.reserve(order.size());
    sorted.pictures.reserve(order.size());
    for (std::size_t i : order) {
        sorted.chapters.push_back(std::move(chapters_[i]));
        sorted.pictures.push_back(std::move(pictures_[i]));
    }
    sortChapters(sorted.chapters); // in order already: puts the first at 0
    return sorted;
}

std::int64_t renderedEnd(const Chapters& chapters, std::size_t index) {
    const ChapterMark& mark = chapters[index];
    if (mark.end && *mark.end > mark.start) return *mark.end;
    // The list may be unsorted, so a next chapter that starts earlier must not pull the end before
    // the start.
    if (index + 1 < chapters.size()) return std::max(mark.start, chapters[index + 1].start);
    return mark.start;
}

std::string oneLine(std::string_view title, bool tabs) {
    std::string out;
    for (std::size_t i = 0; i < title.size(); ++i) {
        const char c = title[i];
        // The "\n" that follows supplies the space, so "A\r\nB" becomes "A B" with one space, not
        // two.
        if (c == '\r' && i + 1 < title.size() && title[i + 1] == '\n') continue;
        out += (c == '\n' || c == '\r' || (tabs && c == '\t')) ? ' ' : c;
    }
    return out;
}

} // namespace vellumark::ChapterList
