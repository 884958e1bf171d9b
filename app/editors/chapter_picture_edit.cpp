/*
 * Swaps one chapter's picture through the model, holding both pictures by value so that either
 * direction needs just the chapter's id. Child commands run after the picture on redo and before
 * it on undo, an exact reversal.
 */
#include "editors/chapter_picture_edit.h"

#include "editors/chapter_table_model.h"

#include <QCoreApplication>

namespace vellumark {

ChapterPictureEdit::ChapterPictureEdit(ChapterTableModel& model, UUID chapter,
                                       std::optional<Artwork> before, std::optional<Artwork> after)
    : model_(model), chapter_(chapter), before_(std::move(before)), after_(std::move(after)) {
    setText(after_ ? QCoreApplication::translate("vellumark", "Set Picture")
                   : QCoreApplication::translate("vellumark", "Remove Picture"));
}

void ChapterPictureEdit::redo() {
    model_.setPicture(chapter_, after_);
    QUndoCommand::redo();
}

void ChapterPictureEdit::undo() {
    QUndoCommand::undo();
    model_.setPicture(chapter_, before_);
}

} // namespace vellumark
