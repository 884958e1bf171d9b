/*
 * Reads and writes chapters as the tracks of a CUE sheet. The reader goes line by line with at
 * most one track open: TITLE and INDEX lines fill it, and the next TRACK line or the end of the
 * text closes it and hands it to the collector. The writer gives one FILE line and then a numbered
 * track for each chapter. Sheet times count in frames, so a written start can differ from the
 * chapter's by up to half a frame.
 */
#include "base/text.h"
#include "chapters/chapter_codecs.h"
#include "chapters/chapter_input.h"
#include "chapters/chapter_list_error.h"
#include "chapters/chapter_times.h"

#include <array>
#include <optional>

namespace vellumark::ChapterList::CueSheet {

namespace {

constexpr std::int64_t framesPerSecond = 75;

// Matched in exact case, so "title" is refused. Commands that parse has no branch for are accepted
// and passed over.
constexpr std::array<std::string_view, 13> commands = {
    "CATALOG", "CDTEXTFILE", "FILE", "FLAGS",      "INDEX", "ISRC", "PERFORMER",
    "POSTGAP", "PREGAP",     "REM",  "SONGWRITER", "TITLE", "TRACK"};

bool isCommand(std::string_view word) {
    for (std::string_view command : commands)
        if (command == word) return true;
    return false;
}

// "mm:ss:ff": minutes (not limited, so past 24 hours too), seconds, frames of 1/75 s.
std::optional<std::int64_t> cueTimeToMillis(std::string_view text) {
    // Only the first two colons split the text. A third one stays in the frames piece and fails
    // the digit test below.
    const std::size_t first = text.find(':');
    const std::size_t second = text.find(':', first == std::string_view::npos ? 0 : first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) return std::nullopt;
    std::int64_t minutes = 0, seconds = 0, frames = 0;
    const std::string_view m = text.substr(0, first),
                           s = text.substr(first + 1, second - first - 1),
                           f = text.substr(second + 1);
    for (std::string_view piece : {m, s, f})
        if (piece.empty() || piece.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
    if (m.size() > 12 || s.size() > 2 || f.size() > 2) return std::nullopt;
    // The results need no check: each piece is known to be digits only and short enough to fit.
    text::parseInteger(m, minutes);
    text::parseInteger(s, seconds);
    text::parseInteger(f, frames);
    // The bound on minutes comes before any multiplication. "02:03:37" passes and gives 123,000 ms
    // plus (74,000 + 75) / 150 = 493 ms.
    if (seconds >= 60 || frames >= framesPerSecond || minutes > maxMillis / 60'000)
        return std::nullopt;
    // Frames to milliseconds, rounded half up (never negative here).
    return (minutes * 60 + seconds) * 1000 + (frames * 2000 + framesPerSecond) / 150;
}

std::string cueTimeText(std::int64_t ms) {
    // Rounds to the nearest frame: 493 ms gives 74,950 / 2000 = 37. From 994 ms on the result is
    // 75, which is no valid frame number, so it carries into the seconds: 119,995 ms becomes
    // "02:00:00".
    std::int64_t frames = (ms % 1000 * framesPerSecond * 2 + 1000) / 2000;
    std::int64_t seconds = ms / 1000;
    if (frames == framesPerSecond) {
        frames = 0;
        ++seconds;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02d:%02d", static_cast<long long>(seconds / 60),
                  static_cast<int>(seconds % 60), static_cast<int>(frames));
    return text;
}

// The text after a command: a quoted string (to the last quote of the line) or one word.
std::string argument(std::string_view line) {
    const std::string trimmed = text::trimSpacesAndTabs(line);
    const std::string_view rest = trimmed;
    if (rest.starts_with('"')) {
        // Searching from the end keeps inner quotes in the value. If the opening quote is the only
        // one, `close` is 0 and the rest of the line is taken.
        const std::size_t close = rest.rfind('"');
        return std::string(rest.substr(1, close > 0 ? close - 1 : std::string_view::npos));
    }
    return std::string(rest.substr(0, rest.find_first_of(" \t")));
}

// The track being read. `line` is where its TRACK command stands, for the error about a missing
// start; `number` is kept as text because it is used only in that message.
struct Track {
    std::size_t line = 0;
    std::string number;
    std::string title;
    std::optional<std::int64_t> start;
};

} // namespace

Chapters parse(std::string_view text) {
    ChapterCollector chapters;
    std::optional<Track> track;
    bool sawFile = false;
    auto close = [&] {
        // Nothing is open at the first TRACK line, nor at the end of a sheet without tracks.
        if (!track) return;
        if (!track->start)
            throw ChapterListError::atLine(track->line,
                                           "track " + track->number + " has no INDEX 01");
        chapters.add(ChapterMark(*track->start, std::nullopt, std::move(track->title)));
        track.reset();
    };
    LineReader lines(text);
    while (const auto next = lines.next()) {
        const std::size_t number = lines.number();
        const std::string line = text::trimSpacesAndTabs(*next);
        if (line.empty()) continue;
        // A command alone on its line has no blank; min then makes the whole line the command and
        // leaves `rest` empty.
        const std::size_t blank = std::min(line.find_first_of(" \t"), line.size());
        const std::string command = line.substr(0, blank);
        const std::string_view rest = std::string_view(line).substr(blank);
        if (!isCommand(command))
            throw ChapterListError::atLine(number, command + " is not a CUE sheet command");
        if (command == "FILE") {
            // Times start again with every file; chapters belong to one audio file.
            if (sawFile)
                throw ChapterListError::atLine(
                    number, "a second FILE: chapters can come from one audio file only");
            sawFile = true;
        } else if (command == "TRACK") {
            // The previous track must be handed over before the assignment below overwrites it.
            close();
            track = Track{number, argument(rest), "", std::nullopt};
        } else if (command == "TITLE" && track) {
            // A TITLE before the first TRACK names the whole sheet, so it matches no branch and is
            // ignored.
            track->title = argument(rest);
        } else if (command == "INDEX" && track) {
            const std::string trimmed = text::trimSpacesAndTabs(rest);
            const std::string_view fields = trimmed;
            const std::size_t gap = fields.find_first_of(" \t");
            // Other indexes, such as the 00 of a pregap, do not mark where the track starts.
            if (fields.substr(0, gap) != "01" && fields.substr(0, gap) != "1") continue;
            const std::string time =
                gap == std::string_view::npos ? "" : text::trimSpacesAndTabs(fields.substr(gap));
            track->start = cueTimeToMillis(time);
            if (!track->start)
                throw ChapterListError::atLine(number, "the time " + time + " is not mm:ss:ff");
        }
    }
    // The last track has no TRACK line after it to close it.
    close();
    return std::move(chapters).finish();
}

std::string render(const Chapters& chapters, std::string_view audioFileName) {
    const std::string name(audioFileName.empty() ? "audio" : audioFileName);
    const bool mp3 = text::lowercased(name).ends_with(".mp3");
    // A quote cannot be escaped in a sheet.
    auto quoted = [](std::string value) {
        for (char& c : value)
            if (c == '"') c = '\'';
        return "\"" + value + "\"";
    };
    // Names and titles go through oneLine because a line break inside one would start a new line,
    // which parse would take for a command.
    std::string out = "FILE " + quoted(oneLine(name)) + (mp3 ? " MP3\n" : " WAVE\n");
    for (std::size_t i = 0; i < chapters.size(); ++i) {
        char number[24];
        // Two digits are the minimum, so track 100 is written in full.
        std::snprintf(number, sizeof number, "%02zu", i + 1);
        out += std::string("  TRACK ") + number + " AUDIO\n    TITLE " +
               quoted(oneLine(chapters[i].title)) + "\n    INDEX 01 " +
               cueTimeText(chapters[i].start) + "\n";
    }
    return out;
}

} // namespace vellumark::ChapterList::CueSheet
