/*
 * Removes a chapter through the model and keeps a full copy of it for undo. Redo looks the chapter
 * up by id, as its row may have changed since, and does nothing when it is gone.
 */
#include "editors/chapter_removal.h"

#include "editors/chapter_table_model.h"

#include <QCoreApplication>
#include <algorithm>

namespace vellumark {

ChapterRemoval::ChapterRemoval(ChapterTableModel& model, int row)
    : model_(model), removed_(model.chapters().at(static_cast<std::size_t>(row))), row_(row) {
    setText(QCoreApplication::translate("vellumark", "Remove Chapter"));
}

void ChapterRemoval::redo() {
    const Chapters& chapters = model_.chapters();
    const auto found = std::find_if(chapters.begin(), chapters.end(), [&](const ChapterMark& mark) {
        return mark.id == removed_.id;
    });
    if (found != chapters.end()) model_.removeChapter(static_cast<int>(found - chapters.begin()));
}

void ChapterRemoval::undo() {
    Chapters chapters = model_.chapters();
    // Limits the insert position to the end: row 5 in a list that now has 3 chapters becomes 3.
    const auto at = std::min<std::size_t>(static_cast<std::size_t>(row_), chapters.size());
    chapters.insert(chapters.begin() + static_cast<std::ptrdiff_t>(at), removed_);
    model_.replaceChapters(std::move(chapters));
}

} // namespace vellumark
