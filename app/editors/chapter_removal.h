#pragma once

#include "records/chapter_mark.h"

#include <QUndoCommand>

namespace vellumark {

class ChapterTableModel;

// Removing one chapter, as one step of the grid's undo history: undoing puts the chapter, with
// everything it carries, back where it was (or at the end when the list has grown shorter).
class ChapterRemoval : public QUndoCommand {
public:
    ChapterRemoval(ChapterTableModel& model, int row);

    void redo() override;
    void undo() override;

private:
    ChapterTableModel& model_;
    ChapterMark removed_;
    int row_;
};

} // namespace vellumark
