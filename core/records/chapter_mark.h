#pragma once

#include "base/uuid.h"
#include "records/artwork.h"
#include "records/raw_frame.h"

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vellumark {

// What a chapter in a file held beyond what the record models. It travels with its chapter
// through edits and sorting so a save puts it back as it was; nobody edits it.
struct ChapterKeepings {
    // The other frames inside an ID3 chapter, in their order.
    std::vector<RawFrame> id3Frames;
    // The picture frame the chapter's artwork was read from, up to where its image starts
    // (encoding, media type, picture type, description), and that artwork: a save writes the
    // frame back as it was while the artwork is unchanged, and keeps its picture type and
    // description otherwise.
    std::optional<RawFrame> id3PictureHead;
    std::optional<Artwork> id3PictureRead;
    // The boxes after the title of a QuickTime text sample (styles and the like), kept while
    // the title is still `textSampleTitle`.
    Bytes textSampleBoxes;
    std::string textSampleTitle;

    bool operator==(const ChapterKeepings&) const = default;
};

// One chapter; times are whole milliseconds from the start of the audio.
struct ChapterMark {
    UUID id = UUID::random(); // for list views only: never stored, never compared
    std::int64_t start = 0;
    std::optional<std::int64_t> end;
    std::string title;
    std::optional<std::string> url;
    std::optional<Artwork> artwork; // shares its bytes, as the episode's cover does
    // Never stored in records or chapter files and never compared: what the file itself held.
    std::shared_ptr<const ChapterKeepings> kept;

    ChapterMark() = default;
    ChapterMark(std::int64_t start, std::optional<std::int64_t> end, std::string title,
                std::optional<std::string> url = std::nullopt);

    // Ignores `id` and `kept`; an absent url equals an empty one.
    bool operator==(const ChapterMark& other) const;
};

using Chapters = std::vector<ChapterMark>;

// The canonical form every reader and writer uses: sorted by start (stable), first start 0,
// each end the next start, and the last end kept or filled from `duration`.
Chapters normalized(Chapters chapters, std::optional<std::int64_t> duration);

// How many of the chapters have a picture.
std::size_t picturedChapters(const Chapters& chapters);

// Sorts by start, keeping the order of equal starts, and makes the first chapter start at 0:
// how the chapter editor and every chapter-file reader put a list in order.
void sortChapters(Chapters& chapters);

// Keyed form: "start", "end" (when present), "title", "url" and "artwork" (the cover's keyed
// form) when present.
void to_json(nlohmann::ordered_json& json, const ChapterMark& mark);
// One chapter by the rules of chaptersFromJson; breaking one throws the JSON library's type error.
void from_json(const nlohmann::ordered_json& json, ChapterMark& mark);

// The one reading of a chapter list in keyed form, for stored records and for chapter files
// alike: a JSON array of objects with "start" (a whole, non-negative number of milliseconds;
// 1000.0 is 1000), "title" (text), optionally "end" (as "start") and "url" (text or null);
// "artwork" (as the cover's); other keys are ignored. Throws VellumarkError naming the first
// chapter that breaks a rule
// ("chapter 2 needs \"title\" as a string").
Chapters chaptersFromJson(const nlohmann::ordered_json& json);

} // namespace vellumark
