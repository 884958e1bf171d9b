#pragma once

#include "records/chapter_mark.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What every chapter-list reader and writer shares: clean input, lines, the size limit, the
// order of the result and one-line titles.
namespace vellumark::ChapterList {

constexpr std::size_t maxChapters = 10'000;

// Even a feed with a list embedded is far smaller; this keeps a wrong file from filling the
// memory.
constexpr std::size_t maxInputSize = std::size_t{64} << 20;

// Throw the ChapterListError for an input larger than `maxInputSize`, and for a list longer
// than `maxChapters`.
[[noreturn]] void refuseLargeInput();
[[noreturn]] void refuseManyChapters();

// The text of a chapter file: without a byte-order mark, invalid UTF-8 repaired.
std::string cleanInput(std::string_view raw);

// The lines of a text one at a time, without their line ends ("\n" or "\r\n"): a text of
// many short lines costs no list of them.
class LineReader {
public:
    explicit LineReader(std::string_view text) : rest_(text) {}

    // The next line, or nothing after the last one.
    std::optional<std::string_view> next();
    // The number, from 1, of the line `next` gave last.
    std::size_t number() const { return number_; }

private:
    std::string_view rest_;
    std::size_t number_ = 0;
};

// The number, from 1, of the line holding the byte at `offset`.
std::size_t lineAt(std::string_view text, std::size_t offset);

// A list read from a format that names a picture file for each chapter: beside each chapter
// the name as the file wrote it ("" for none), or no names at all when none was given.
struct NamedPictures {
    Chapters chapters;
    std::vector<std::string> pictures;
};

// Collects the chapters of one list; refuses the one past `maxChapters` at once, so a huge
// input never builds a huge list.
class ChapterCollector {
public:
    void add(ChapterMark mark);
    // With the picture the file names for the chapter ("" for none).
    void add(ChapterMark mark, std::string picture);
    std::size_t size() const { return chapters_.size(); }

    // Sorted by start (stable) with the first chapter at 0, as the chapter editor sorts.
    Chapters finish() &&;
    // The same, each picture name staying beside its chapter.
    NamedPictures finishNamed() &&;

private:
    Chapters chapters_;
    std::vector<std::string> pictures_; // one per chapter once any was given
};

// The end a format that needs one writes: the chapter's own end when it is after its start,
// else the next chapter's start, else its start.
std::int64_t renderedEnd(const Chapters& chapters, std::size_t index);

// The title on one line: line breaks (and tabs, with `tabs`) become spaces.
std::string oneLine(std::string_view title, bool tabs = false);

} // namespace vellumark::ChapterList
