#pragma once

#include <QStyledItemDelegate>
#include <functional>

namespace vellumark {

class ChapterTableModel;
class CoverThumbnails;

// The cells of the chapter grid. Line edits for the text cells: titles and links write on every
// keystroke, a start on Return or when the field is left; Return in a start field also sorts.
// The picture cell draws its chapter's thumbnail (empty without a picture), the delete cell a
// minus in a circle, and the row a drop would land on is tinted.
class ChapterFieldDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int thumbnailSide = 32;

    ChapterFieldDelegate(const ChapterTableModel& model, CoverThumbnails& thumbnails,
                         std::function<void()> startSubmitted, QObject* parent);

    // The row under a drag of a picture; -1 for none.
    void setDropRow(int row) { dropRow_ = row; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void paintPicture(QPainter& painter, const QStyleOptionViewItem& option,
                      const QModelIndex& index) const;
    void paintRemove(QPainter& painter, const QStyleOptionViewItem& option) const;
    void paintPlay(QPainter& painter, const QStyleOptionViewItem& option, bool enabled) const;

    const ChapterTableModel& model_;
    CoverThumbnails& thumbnails_;
    std::function<void()> startSubmitted_;
    int dropRow_ = -1;
};

} // namespace vellumark
