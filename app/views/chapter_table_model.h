#pragma once

#include "records/chapter_mark.h"

#include <QAbstractTableModel>

namespace vellumark {

// The chapter list as a table: start (clock text), title, link (MP3 only) and a delete cell.
// Edits change the list it holds and are announced with chaptersEdited.
class ChapterTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Column { start, title, link, remove };

    explicit ChapterTableModel(bool allowsURLs, QObject* parent = nullptr);

    const Chapters& chapters() const { return chapters_; }
    // Shows a list set from outside; emits nothing.
    void setChapters(const Chapters& chapters);
    Column columnKind(int column) const;
    int columnOf(Column kind) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    void removeChapter(int row);
    // Replaces the whole list after an edit of its order (add, sort).
    void replaceChapters(Chapters chapters);

signals:
    void chaptersEdited(const Chapters& chapters);
    // A start time was typed that is no clock text; the chapter kept its start.
    void startRejected();
    void startAccepted();

private:
    bool allowsURLs_;
    Chapters chapters_;
};

} // namespace vellumark
