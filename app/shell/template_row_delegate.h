#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <functional>

namespace vellumark {

// Paints one template row: the 20 px cover thumbnail, the name and a small borderless
// "Apply" button, which the delegate also makes clickable.
class TemplateRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    // `canApply` tells whether the Apply buttons are enabled (an episode is selected).
    explicit TemplateRowDelegate(std::function<bool()> canApply, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the Apply button of a row in `rowRect` is drawn.
    static QRect applyRect(const QRect& rowRect, const QFont& body);

signals:
    void applyClicked(const QModelIndex& index);

private:
    std::function<bool()> canApply_;
    QPersistentModelIndex pressed_;
};

} // namespace vellumark
