/*
 * Draws each template row by hand and makes the painted Apply button behave like a real one.
 * applyRect is the single source of the button's place, shared by painting, clicks and the
 * tooltip, so what is seen and what reacts stay together. A left press on the button stores the
 * row in pressed_, and a release on the same row's button emits applyClicked. canApply_ is asked
 * afresh each time, and the owner must repaint the view when its answer changes.
 */
#include "shell/template_row_delegate.h"

#include "shell/template_list_model.h"
#include "widgets/artwork_thumb.h"
#include "widgets/desktop_look.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace vellumark {

namespace {

constexpr int margin = 10;
constexpr int spacing = 6;
constexpr int verticalPadding = 5;
constexpr int buttonPadding = 7;

QString applyLabel() {
    return QObject::tr("Apply");
}

} // namespace

TemplateRowDelegate::TemplateRowDelegate(std::function<bool()> canApply, QObject* parent)
    : QStyledItemDelegate(parent), canApply_(std::move(canApply)) {}

QRect TemplateRowDelegate::applyRect(const QRect& rowRect, const QFont& body) {
    const QFontMetrics metrics(captionFont(body));
    const int width = metrics.horizontalAdvance(applyLabel()) + 2 * buttonPadding;
    const int height = metrics.height() + 6;
    // QRect's right() is the last pixel inside, hence the + 1. In a row from 0 to 219 a button 50
    // wide starts at 219 - 10 - 50 + 1 = 160 and ends at 209, which leaves the margin of 10.
    return QRect(rowRect.right() - margin - width + 1, rowRect.center().y() - height / 2 + 1, width,
                 height);
}

QSize TemplateRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The taller of thumbnail and text decides: a font height of 12 gives max(20, 18) + 10 = 30,
    // one of 17 gives 23 + 10 = 33.
    const int content = qMax(TemplateListModel::thumbnailSide, option.fontMetrics.height() + 6);
    return {200, content + 2 * verticalPadding};
}

void TemplateRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // initStyleOption has filled in the name. It is cleared so that the style draws only the row's
    // background, and the name is drawn below in the space left beside the button.
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const QRect row = option.rect;
    const QPalette& palette = option.palette;
    const int side = TemplateListModel::thumbnailSide;
    const QRectF thumb(row.left() + margin, row.center().y() - side / 2.0 + 0.5, side, side);
    paintArtworkThumb(*painter, thumb, index.data(TemplateListModel::ThumbnailRole).value<QImage>(),
                      palette);

    const QRect button = applyRect(row, option.font);
    const int x = int(thumb.right()) + spacing;
    // The name gets what lies between thumbnail and button: with x at 36 and the button at 160
    // that is 160 - 6 - 36 = 118. In a very narrow row the difference would be negative, so it
    // stops at 0.
    const int width = qMax(0, button.left() - spacing - x);
    painter->save();
    painter->setPen(palette.color(QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(
        QRect(x, row.top(), width, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
        option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, width));

    const bool enabled = canApply_();
    // The hover state covers the whole row, so the pointer's position is compared with the button
    // as well.
    const bool hovered = enabled && (option.state & QStyle::State_MouseOver) && widget &&
                         button.contains(widget->mapFromGlobal(QCursor::pos()));
    // pressed_ is a persistent index: it follows its row when rows move and becomes invalid on a
    // model reset, so a press can't pass to another template.
    const bool down = enabled && pressed_ == index;
    if (hovered || down) {
        QColor wash = accentColor(palette);
        wash.setAlphaF(down ? 0.24f : 0.12f);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(wash);
        painter->drawRoundedRect(button, 4, 4);
    }
    painter->setPen(enabled ? accentColor(palette)
                            : palette.color(QPalette::Disabled, QPalette::WindowText));
    painter->setFont(captionFont(option.font));
    painter->drawText(button, Qt::AlignCenter, applyLabel());
    painter->restore();
}

bool TemplateRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                      const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
        type != QEvent::MouseButtonDblClick)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const bool onButton = applyRect(option.rect, option.font).contains(mouse->position().toPoint());
    // Other mouse buttons are left to the view, even on the Apply button.
    if (mouse->button() != Qt::LeftButton) return false;
    if (type == QEvent::MouseButtonRelease) {
        // Press and release must fall on the same row's button, so dragging off it cancels the
        // click. canApply_ is asked again because the selection may have changed in between.
        const bool clicked = pressed_ == index && onButton && canApply_();
        // Cleared before the signal and whether or not it was a click, so receivers find no press
        // still pending.
        pressed_ = QPersistentModelIndex();
        if (clicked) emit applyClicked(index);
        return clicked;
    }
    if (!onButton) return false;
    // While Apply is disabled the press is still consumed, but nothing is stored, so the release
    // can't become a click.
    if (canApply_()) pressed_ = index;
    return true; // a press on the button is no row click, a double click on it opens nothing
}

bool TemplateRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    // The button is only painted and has no tooltip of its own; elsewhere in the row the base
    // class decides.
    if (event->type() == QEvent::ToolTip &&
        applyRect(option.rect, option.font).contains(event->pos())) {
        QToolTip::showText(event->globalPos(),
                           tr("Fill the open episode with this template’s fields"), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace vellumark
