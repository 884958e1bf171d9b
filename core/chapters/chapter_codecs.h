#pragma once

#include "chapters/chapter_input.h"
#include "records/chapter_mark.h"

#include <span>
#include <string>
#include <string_view>

// One reader and one writer per chapter-list format, side by side in a file each. Readers take
// clean input (see cleanInput), return the list sorted as the chapter editor sorts it, and
// throw ChapterListError; writers take any list. The formats with a place for a picture read
// the name each chapter gives ("img", "image") and write the one `pictures` holds for it (the
// same length as the list, or empty for none).
namespace vellumark::ChapterList {

namespace PodcastJSON {
NamedPictures parse(std::string_view text);
std::string render(const Chapters& chapters, std::span<const std::string> pictures = {});
} // namespace PodcastJSON

namespace Podlove {
NamedPictures parse(std::string_view text);
std::string render(const Chapters& chapters, std::span<const std::string> pictures = {});
} // namespace Podlove

namespace ChapterText {
// A description (`description`) may hold other lines, which are skipped; in a chapter file
// every line that is not blank must be a chapter.
Chapters parse(std::string_view text, bool description);
std::string render(const Chapters& chapters);
} // namespace ChapterText

namespace FFMetadata {
Chapters parse(std::string_view text);
std::string render(const Chapters& chapters);
} // namespace FFMetadata

namespace CueSheet {
Chapters parse(std::string_view text);
// `audioFileName` goes into the sheet's FILE line.
std::string render(const Chapters& chapters, std::string_view audioFileName);
} // namespace CueSheet

namespace AudacityLabels {
Chapters parse(std::string_view text);
std::string render(const Chapters& chapters);
} // namespace AudacityLabels

namespace WebVTT {
Chapters parse(std::string_view text);
std::string render(const Chapters& chapters);
} // namespace WebVTT

namespace VellumarkJSON {
Chapters parse(std::string_view text);
std::string render(const Chapters& chapters);
} // namespace VellumarkJSON

} // namespace vellumark::ChapterList
