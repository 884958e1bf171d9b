#pragma once

#include "records/chapter_mark.h"

#include <QAbstractTableModel>
#include <functional>

namespace vellumark {

// Where a chapter table's rows live: an episode's working chapters, read and edited in place,
// so an edit of one cell changes that chapter and copies no list.
struct ChapterSource {
    std::function<const Chapters&()> read;
    std::function<void(const std::function<void(Chapters&)>& change)> edit;
};

// The chapter list as a table: a play cell, start (clock text), picture, title, link (when the
// format keeps links) and a delete cell. The rows are a list of its own, or an attached source's.
// Edits change that list and are announced with chaptersEdited.
class ChapterTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Column { play, start, picture, title, link, remove };

    explicit ChapterTableModel(bool allowsURLs, QObject* parent = nullptr);

    bool allowsURLs() const { return allowsURLs_; }
    // Shows or hides the link column; the links stay in the list either way.
    void setAllowsURLs(bool allowsURLs);

    const Chapters& chapters() const { return source_.read ? source_.read() : own_; }
    // Shows a list set from outside; emits nothing.
    void setChapters(const Chapters& chapters);
    // Shows `source`'s chapters from now on, and edits them there.
    void attach(ChapterSource source);
    // The source's list changed from outside: the rows are read again.
    void reload();
    // Whether an edit of the table's own is being made (its source tells of it meanwhile).
    bool isEditing() const { return editing_; }
    Column columnKind(int column) const;
    // The column showing `kind`; -1 for the link column while it is hidden.
    int columnOf(Column kind) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Why the play cells are disabled (no audio output), or empty when they play.
    void setPlayUnavailable(const QString& reason);

    // The row of the chapter with `id`, or -1 when no chapter has it.
    int rowOf(const UUID& id) const;
    void removeChapter(int row);
    // Sets the start of the chapter with `id` where it is in the list (the list is not sorted).
    void setStart(const UUID& id, std::int64_t start);
    // Sets or removes the picture of the chapter with `id`; false when no chapter has that id.
    bool setPicture(const UUID& id, const std::optional<Artwork>& picture);
    // Replaces the whole list after an edit of its order (add, sort).
    void replaceChapters(Chapters chapters);

signals:
    void chaptersEdited(const Chapters& chapters);
    // A start time was typed that is no clock text; the chapter kept its start.
    void startRejected();
    void startAccepted();

private:
    void edit(const std::function<void(Chapters&)>& change);

    bool allowsURLs_;
    Chapters own_;
    ChapterSource source_;
    bool editing_ = false;
    QString playUnavailable_;
};

} // namespace vellumark
