#include "base/text.h"
#include "chapters/chapter_codecs.h"
#include "chapters/chapter_input.h"
#include "chapters/chapter_list_error.h"
#include "chapters/chapter_times.h"

#include <optional>

namespace vellumark::ChapterList::FFMetadata {

namespace {

// One line of the file with its escapes resolved: a backslash takes the next character as it
// is, an escaped line break included, so one entry may span several lines of the file.
struct Entry {
    std::size_t line = 0;
    std::string raw;   // as written, for messages
    std::string key;   // before the first unescaped "="
    std::string value; // after it
    bool hasEquals = false;
    bool comment = false;
};

// The entries of a file one at a time, so a file of many lines costs one entry's memory.
class Entries {
public:
    explicit Entries(std::string_view text) : text_(text) {}

    std::optional<Entry> next() {
        if (at_ >= text_.size()) return std::nullopt;
        Entry entry;
        entry.line = line_;
        bool lastEscaped = false; // an escaped carriage return at the end is the value's own
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '\n') {
                ++line_;
                break;
            }
            lastEscaped = false;
            if (entry.raw.empty() && (c == ';' || c == '#')) entry.comment = true;
            entry.raw += c;
            std::string& part = entry.hasEquals ? entry.value : entry.key;
            if (c == '\\' && at_ < text_.size()) {
                const char escaped = text_[at_++];
                if (escaped == '\n') ++line_;
                entry.raw += escaped;
                part += escaped;
                lastEscaped = true;
            } else if (c == '=' && !entry.hasEquals) {
                entry.hasEquals = true;
            } else {
                part += c;
            }
        }
        if (!lastEscaped && entry.raw.ends_with('\r')) {
            entry.raw.pop_back();
            (entry.hasEquals ? entry.value : entry.key).pop_back();
        }
        return entry;
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
};

struct Timebase {
    std::int64_t num = 1;
    std::int64_t den = 1'000'000'000; // ffmpeg's default when a chapter names none
};

Timebase timebase(const Entry& entry) {
    const std::size_t slash = entry.value.find('/');
    Timebase base;
    if (slash == std::string::npos || !text::parseInteger(entry.value.substr(0, slash), base.num) ||
        !text::parseInteger(entry.value.substr(slash + 1), base.den) || base.num <= 0 ||
        base.den <= 0)
        throw ChapterListError::atLine(entry.line, "TIMEBASE=" + entry.value +
                                                       " is not a fraction such as 1/1000");
    return base;
}

std::int64_t ticks(const Entry& entry) {
    std::int64_t value = 0;
    if (!text::parseInteger(entry.value, value) || value < 0)
        throw ChapterListError::atLine(entry.line, entry.key + "=" + entry.value +
                                                       " is not a whole number of ticks");
    return value;
}

// Wide enough for any tick count times any time base, and for the largest time in
// milliseconds times any denominator.
__extension__ using Wide = __int128;

// Ticks of the time base as milliseconds, rounded half away from zero.
std::int64_t millis(std::int64_t count, const Timebase& base, std::size_t line) {
    const Wide ticks = static_cast<Wide>(count) * base.num;
    // Beyond this the time is too large, and multiplying by 1000 could overflow.
    if (ticks > static_cast<Wide>(maxMillis + 1) * base.den / 1000)
        throw ChapterListError::atLine(line, "the time is too large");
    const Wide scaled = ticks * 1000;
    Wide ms = scaled / base.den;
    if ((scaled % base.den) * 2 >= base.den) ++ms;
    if (ms > maxMillis) throw ChapterListError::atLine(line, "the time is too large");
    return static_cast<std::int64_t>(ms);
}

struct PendingChapter {
    std::size_t line = 0;
    Timebase base;
    std::optional<Entry> start;
    std::optional<Entry> end;
    std::string title;

    ChapterMark mark() const {
        if (!start) throw ChapterListError::atLine(line, "the chapter has no START");
        const std::int64_t from = millis(ticks(*start), base, start->line);
        std::optional<std::int64_t> to;
        if (end) {
            to = millis(ticks(*end), base, end->line);
            if (*to < from) throw ChapterListError::atLine(end->line, "END is before START");
        }
        return ChapterMark(from, to, title);
    }
};

std::string escaped(std::string_view value) {
    std::string out;
    for (char c : value) {
        // A carriage return too, which would otherwise read as half of a line break.
        if (c == '=' || c == ';' || c == '#' || c == '\\' || c == '\n' || c == '\r') out += '\\';
        out += c;
    }
    return out;
}

} // namespace

Chapters parse(std::string_view text) {
    if (!text.starts_with(";FFMETADATA"))
        throw ChapterListError::atLine(1, "an ffmpeg metadata file starts with ;FFMETADATA1");
    ChapterCollector chapters;
    std::optional<PendingChapter> chapter;
    auto close = [&] {
        if (chapter) chapters.add(chapter->mark());
        chapter.reset();
    };
    Entries entries(text);
    while (std::optional<Entry> next = entries.next()) {
        Entry& entry = *next;
        if (entry.comment || text::trimSpacesAndTabs(entry.raw).empty()) continue;
        if (entry.raw.starts_with('[') && !entry.hasEquals) {
            close();
            if (entry.raw == "[CHAPTER]") chapter.emplace().line = entry.line;
            continue;
        }
        if (!entry.hasEquals)
            throw ChapterListError::atLine(entry.line, "\"" + entry.raw + "\" is not KEY=VALUE");
        if (!chapter) continue; // the file's and the streams' own tags
        if (entry.key == "TIMEBASE")
            chapter->base = timebase(entry);
        else if (entry.key == "START")
            chapter->start = entry;
        else if (entry.key == "END")
            chapter->end = entry;
        else if (text::lowercased(entry.key) == "title")
            chapter->title = entry.value;
    }
    close();
    return std::move(chapters).finish();
}

std::string render(const Chapters& chapters) {
    std::string out = ";FFMETADATA1\n";
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        out += "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" + std::to_string(chapters[i].start) +
               "\nEND=" + std::to_string(renderedEnd(chapters, i)) +
               "\ntitle=" + escaped(chapters[i].title) + "\n";
    }
    return out;
}

} // namespace vellumark::ChapterList::FFMetadata
