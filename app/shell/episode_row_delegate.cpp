/*
 * Draws a row in layers: the style's background first, then the symbol, two lines of text and the
 * dot over it. What to draw is read through the roles of EpisodeListModel, and the measures below
 * are shared by sizing, painting and tooltips, so a change to one moves all three together.
 * dotRect() is the single source for the dot's place, both where it is painted and where it
 * answers the pointer.
 */
#include "shell/episode_row_delegate.h"

#include "shell/episode_list_model.h"
#include "widgets/desktop_look.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace vellumark {

namespace {

constexpr int margin = 10;
constexpr int spacing = 6;
constexpr int lineGap = 1;
constexpr int symbolSide = 16;
constexpr int dotSide = 7;
constexpr int verticalPadding = 5;

} // namespace

QRect EpisodeRowDelegate::dotRect(const QRect& rowRect) {
    // QRect::right() is the last pixel inside, hence the + 1. In a row from 0 to 199 the dot
    // starts at 199 - 10 - 7 + 1 = 183 and ends at 189, leaving the margin of 10 pixels free.
    return QRect(rowRect.right() - margin - dotSide + 1, rowRect.center().y() - dotSide / 2,
                 dotSide, dotSide);
}

QSize EpisodeRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Must agree with the two lines laid out in paint(). With font heights of 17 and 14 the row is
    // 17 + 1 + 14 + 10 = 42 high.
    const int height = option.fontMetrics.height() + lineGap +
                       QFontMetrics(captionFont(option.font)).height() + 2 * verticalPadding;
    return {200, height};
}

void EpisodeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // Text and decoration are taken out so that the style draws only the background, selection and
    // hover; otherwise its own text would show beneath the two lines drawn here.
    background.text.clear();
    background.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& palette = option.palette;
    const QColor primary = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    QColor secondary = selected ? primary : secondaryColor(palette);
    if (selected) secondary.setAlphaF(0.75f);

    const QRect row = option.rect;
    const bool dirty = index.data(EpisodeListModel::DirtyRole).toBool();
    int x = row.left() + margin;
    const qreal ratio = painter->device()->devicePixelRatioF();
    const Symbol symbol =
        index.data(EpisodeListModel::IsMP3Role).toBool() ? Symbol::musicNote : Symbol::waveform;
    painter->drawPixmap(x, row.center().y() - symbolSide / 2,
                        symbolPixmap(symbol, symbolSide, secondary, ratio));
    x += symbolSide + spacing;

    // The text gives up 13 more pixels while the dot is there. In a row from 0 to 199 the text
    // starts at 32, so its width is 189 - 32 = 157, or 144 when dirty. In a very narrow row the
    // difference goes negative, and the width is held at 0.
    const int right = row.right() - margin - (dirty ? dotSide + spacing : 0);
    const int width = qMax(0, right - x);
    const QFont caption = captionFont(option.font);
    const QFontMetrics nameMetrics(option.font);
    const QFontMetrics captionMetrics(caption);
    // Centres both lines as one block: in a row 42 high, lines of 17 and 14 with the gap take 32,
    // so the block starts 5 below the top.
    const int top =
        row.top() + (row.height() - nameMetrics.height() - lineGap - captionMetrics.height()) / 2;

    // The view uses the same painter for the following rows, so pen, font, brush and render hint
    // are put back at the end.
    painter->save();
    painter->setPen(primary);
    painter->setFont(option.font);
    painter->drawText(QRect(x, top, width, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      nameMetrics.elidedText(index.data().toString(), Qt::ElideRight, width));
    painter->setPen(secondary);
    painter->setFont(caption);
    const QString fileName = index.data(EpisodeListModel::FileNameRole).toString();
    painter->drawText(
        QRect(x, top + nameMetrics.height() + lineGap, width, captionMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        captionMetrics.elidedText(fileName, Qt::ElideMiddle, width));
    if (dirty) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(selected ? primary : accentColor(palette));
        painter->drawEllipse(dotRect(row));
    }
    painter->restore();
}

bool EpisodeRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && index.data(EpisodeListModel::DirtyRole).toBool() &&
        dotRect(option.rect).adjusted(-3, -3, 3, 3).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), tr("Unsaved changes"), view);
        return true;
    }
    // Elsewhere in the row the base class shows the model's ToolTipRole, which is the file name.
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace vellumark
