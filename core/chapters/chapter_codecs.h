#pragma once

#include "records/chapter_mark.h"

#include <string>
#include <string_view>

// One reader and one writer per chapter-list format, side by side in a file each. Readers take
// clean input (see cleanInput), return the list sorted as the chapter editor sorts it, and
// throw ChapterListError; writers take any list.
namespace vellumark::ChapterList {

namespace PodcastJSON {
Chapters parse(std::string_view text);
std::string render(const Chapters& chapters);
} // namespace PodcastJSON

namespace Podlove {
Chapters parse(std::string_view text);
std::string render(const Chapters& chapters);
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
