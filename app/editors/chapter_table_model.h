#pragma once

#include "records/chapter_mark.h"

#include <QAbstractTableModel>

namespace vellumark {

// The chapter list as a table: start (clock text), picture, title, link (when the format keeps
// links) and a delete cell. Edits change the list it holds and are announced with
// chaptersEdited.
class ChapterTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Column { start, picture, title, link, remove };

    explicit ChapterTableModel(bool allowsURLs, QObject* parent = nullptr);

    bool allowsURLs() const { return allowsURLs_; }
    // Shows or hides the link column; the links stay in the list either way.
    void setAllowsURLs(bool allowsURLs);

    const Chapters& chapters() const { return chapters_; }
    // Shows a list set from outside; emits nothing.
    void setChapters(const Chapters& chapters);
    Column columnKind(int column) const;
    // The column showing `kind`; -1 for the link column while it is hidden.
    int columnOf(Column kind) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    void removeChapter(int row);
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
    bool allowsURLs_;
    Chapters chapters_;
};

} // namespace vellumark
