#pragma once

#include "records/chapter_mark.h"

#include <QUndoCommand>
#include <cstdint>
#include <utility>
#include <vector>

namespace vellumark {

class ChapterTableModel;

// A chapter's new start (a dragged marker, the play head), as one step of the grid's undo
// history: the list is sorted after it, and undoing puts back every start and the order the
// list had.
class ChapterStartMove : public QUndoCommand {
public:
    ChapterStartMove(ChapterTableModel& model, const UUID& chapter, std::int64_t start);

    void redo() override;
    void undo() override;

private:
    ChapterTableModel& model_;
    UUID chapter_;
    std::int64_t start_;
    std::vector<std::pair<UUID, std::int64_t>> before_; // each chapter's start, in list order
};

} // namespace vellumark
