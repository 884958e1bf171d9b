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
        read = chaptersFromJson(parseJSON(text));
    } catch (const ChapterListError&) {
        throw;
    } catch (const VellumarkError& error) {
        throw ChapterListError("", error.message());
    }
    ChapterCollector chapters;
    for (ChapterMark& mark : read) chapters.add(std::move(mark));
    return std::move(chapters).finish();
}

std::string render(const Chapters& chapters) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ChapterMark& mark : chapters) list.push_back(mark);
    return dumpJSON(list);
}

} // namespace vellumark::ChapterList::VellumarkJSON
