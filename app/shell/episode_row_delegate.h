#pragma once

#include <QStyledItemDelegate>

namespace vellumark {

// Paints one episode row: the format symbol, the display name over the file name (elided in
// the middle), and the accent dot while the episode has unsaved changes.
class EpisodeRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the dirty dot of a row in `rowRect` is drawn.
    static QRect dotRect(const QRect& rowRect);
};

} // namespace vellumark
