/*
 * Moves one chapter's start and sorts the list, handing the model a whole new list each time. Undo
 * cannot simply sort back, so the constructor records the id and start of every chapter in the
 * order of that moment.
 */
#include "editors/chapter_start_move.h"

#include "editors/chapter_table_model.h"

#include <QCoreApplication>
#include <algorithm>

namespace vellumark {

ChapterStartMove::ChapterStartMove(ChapterTableModel& model, const UUID& chapter,
                                   std::int64_t start)
    : model_(model), chapter_(chapter), start_(start) {
    setText(QCoreApplication::translate("vellumark", "Move Chapter Start"));
    // Must be read before the first redo, which changes both the start and the order.
    for (const ChapterMark& mark : model.chapters()) before_.emplace_back(mark.id, mark.start);
}

void ChapterStartMove::redo() {
    Chapters chapters = model_.chapters();
    for (ChapterMark& mark : chapters)
        if (mark.id == chapter_) mark.start = start_;
    sortChapters(chapters);
    model_.replaceChapters(std::move(chapters));
}

void ChapterStartMove::undo() {
    const Chapters& now = model_.chapters();
    Chapters chapters;
    chapters.reserve(now.size());
    // Walks the recorded order but copies the chapters as they are now, so later title or picture
    // edits survive. Recorded A, B, C with B deleted since and D added gives A, C, D.
    for (const auto& [id, start] : before_) {
        const auto found = std::find_if(now.begin(), now.end(),
                                        [&](const ChapterMark& mark) { return mark.id == id; });
        if (found == now.end()) continue;
        chapters.push_back(*found);
        chapters.back().start = start;
    }
    // Chapters added since (by a step that is not undone) stay, after the rest.
    for (const ChapterMark& mark : now)
        if (std::none_of(before_.begin(), before_.end(),
                         [&](const auto& entry) { return entry.first == mark.id; }))
            chapters.push_back(mark);
    model_.replaceChapters(std::move(chapters));
}

} // namespace vellumark
