#pragma once

#include "base/uuid.h"
#include "records/artwork.h"

#include <QUndoCommand>
#include <optional>

namespace vellumark {

class ChapterTableModel;

// Setting or removing one chapter's picture, as one step of the grid's undo history. The
// chapter is found by its id, so edits of its other fields, sorting and other chapters' edits
// in between stay as they are; a chapter deleted since is left alone. Commands made with this
// one as their parent (the QuickTime tick of an M4A) are done and undone with it.
class ChapterPictureEdit : public QUndoCommand {
public:
    ChapterPictureEdit(ChapterTableModel& model, UUID chapter, std::optional<Artwork> before,
                       std::optional<Artwork> after);

    bool setsPicture() const { return after_.has_value(); }

    void redo() override;
    void undo() override;

private:
    ChapterTableModel& model_;
    UUID chapter_;
    std::optional<Artwork> before_;
    std::optional<Artwork> after_;
};

} // namespace vellumark
