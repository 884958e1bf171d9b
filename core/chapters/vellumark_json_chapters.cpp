#include "chapters/chapter_codecs.h"
#include "chapters/chapter_input.h"
#include "chapters/chapter_json.h"
#include "chapters/chapter_list_error.h"
#include "records/vellumark_error.h"

namespace vellumark::ChapterList::VellumarkJSON {

// The core's one reading of a chapter list in keyed form, with the limit and the order of
// every chapter file.
Chapters parse(std::string_view text) {
    Chapters read;
    try {
        read = chaptersFromJson(parseChapterJSON(text, "", {"start", "end", "title", "url"}));
    } catch (const ChapterListError&) {
        throw;
    } catch (const VellumarkError& error) {
        throw ChapterListError("", error.message());
    }
    ChapterCollector chapters;
    for (std::size_t i = 0; i < read.size(); ++i) {
        // Every other format with ends refuses one before its start.
        if (read[i].end && *read[i].end < read[i].start)
            throw ChapterListError("chapter " + std::to_string(i + 1),
                                   "\"end\" is before \"start\"");
        chapters.add(std::move(read[i]));
    }
    return std::move(chapters).finish();
}

std::string render(const Chapters& chapters) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (ChapterMark mark : chapters) {
        mark.artwork.reset(); // a chapter file names its pictures, it does not carry them
        list.push_back(mark);
    }
    return dumpJSON(list);
}

} // namespace vellumark::ChapterList::VellumarkJSON
