/*
 * Gives the chapter grid its cells: line edits for start, title and link, and hand-drawn pictures
 * and buttons for the rest. What a cell is comes from the model's columnKind, because the column
 * numbers shift when the link column is hidden. Title and link editors emit commitData on each
 * typed change. A start is instead committed by eventFilter on Return, followed by the
 * startSubmitted callback, or by the base class when the field is left. Painting reads the model
 * directly and asks the shared thumbnail store for images; it changes no chapter.
 */
#include "editors/chapter_field_delegate.h"

#include "editors/chapter_table_model.h"
#include "widgets/artwork_thumb.h"
#include "widgets/cover_thumbnails.h"
#include "widgets/desktop_look.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <cmath>

namespace vellumark {

ChapterFieldDelegate::ChapterFieldDelegate(const ChapterTableModel& model,
                                           CoverThumbnails& thumbnails,
                                           std::function<void()> startSubmitted, QObject* parent)
    : QStyledItemDelegate(parent), model_(model), thumbnails_(thumbnails),
      startSubmitted_(std::move(startSubmitted)) {}

// A null editor tells the view that the cell cannot be edited in place, which is the answer for
// the three drawn kinds. They are listed again at the end of the switch just to keep it complete
// over the enum.
QWidget* ChapterFieldDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                            const QModelIndex& index) const {
    const ChapterTableModel::Column kind = model_.columnKind(index.column());
    if (kind == ChapterTableModel::Column::picture || kind == ChapterTableModel::Column::remove ||
        kind == ChapterTableModel::Column::play)
        return nullptr;
    auto* edit = new QLineEdit(parent);
    edit->setFrame(false);
    switch (kind) {
    case ChapterTableModel::Column::start:
        // eventFilter recognises a start field by exactly this placeholder, so the two strings
        // have to change together. Without the match, Return would commit but not call
        // startSubmitted_.
        edit->setPlaceholderText(QStringLiteral("0:00"));
        // The model supplies a fixed-width font for starts, and using it here keeps the digits in
        // place when the cell turns into a field.
        edit->setFont(index.data(Qt::FontRole).value<QFont>());
        edit->setAccessibleName(tr("Start"));
        edit->setToolTip(index.data(Qt::ToolTipRole).toString());
        break;
    case ChapterTableModel::Column::title:
        edit->setAccessibleName(tr("Title"));
        // textEdited fires for typing but not for setText, so filling the editor from the model
        // does not commit the value straight back. The const_cast is needed because createEditor
        // is const while the signal is not.
        connect(edit, &QLineEdit::textEdited, this,
                [this, edit] { emit const_cast<ChapterFieldDelegate*>(this)->commitData(edit); });
        break;
    case ChapterTableModel::Column::link:
        edit->setPlaceholderText(QStringLiteral("https://"));
        edit->setAccessibleName(tr("Link"));
        connect(edit, &QLineEdit::textEdited, this,
                [this, edit] { emit const_cast<ChapterFieldDelegate*>(this)->commitData(edit); });
        break;
    case ChapterTableModel::Column::play:
    case ChapterTableModel::Column::picture:
    case ChapterTableModel::Column::remove:
        break;
    }
    return edit;
}

void ChapterFieldDelegate::initStyleOption(QStyleOptionViewItem* option,
                                           const QModelIndex& index) const {
    // The base class has to run first: it fills option->text from the model, and the test below
    // looks at that text. Only the drawn option changes, so the placeholder is never stored as a
    // link.
    QStyledItemDelegate::initStyleOption(option, index);
    // An empty link cell shows its placeholder, as the field would.
    if (model_.columnKind(index.column()) == ChapterTableModel::Column::link &&
        option->text.isEmpty()) {
        option->text = QStringLiteral("https://");
        option->palette.setColor(QPalette::Text, option->palette.color(QPalette::PlaceholderText));
    }
}

void ChapterFieldDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // The tint is filled in before the cell's content, so text and drawings stay on top of it.
    // With dropRow_ at -1 no row matches.
    if (index.row() == dropRow_) {
        QColor tint = accentColor(option.palette);
        tint.setAlphaF(0.22f);
        painter->fillRect(option.rect, tint);
    }
    switch (model_.columnKind(index.column())) {
    case ChapterTableModel::Column::picture:
        paintPicture(*painter, option, index);
        break;
    case ChapterTableModel::Column::remove:
        paintRemove(*painter, option);
        break;
    case ChapterTableModel::Column::play:
        // Whether the triangle looks enabled is taken from the model's flags, the same answer that
        // makes the cell itself enabled or not.
        paintPlay(*painter, option, bool(model_.flags(index) & Qt::ItemIsEnabled));
        break;
    default:
        // Text cells return here, because the style has already drawn their focus mark and the
        // frame below would add a second one.
        return QStyledItemDelegate::paint(painter, option, index);
    }
    // The drawn cells show where the keyboard is, as text cells do through the style.
    if (option.state & QStyle::State_HasFocus) {
        painter->save();
        painter->setPen(QPen(accentColor(option.palette), 2));
        // A pen 2 wide covers 1 on either side of its line, so moving the rectangle in by 1 keeps
        // the whole frame inside the cell.
        painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
        painter->restore();
    }
}

void ChapterFieldDelegate::paintPicture(QPainter& painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    // The row is used without a range check, so the index must belong to the model's current list.
    const std::optional<Artwork>& picture = model_.chapters()[std::size_t(index.row())].artwork;
    if (!picture) return; // no picture, no mark
    // Leaves at least 2 above and below in a low row: a height of 30 gives a side of 26, while 40
    // or more is held at 32.
    const int side = std::min(thumbnailSide, option.rect.height() - 4);
    QRectF square(0, 0, side, side);
    square.moveCenter(QRectF(option.rect).center());
    // Decoded at the screen's pixel size, so painting never scales. Until it is ready (and for
    // bytes that are no image) the cell shows the faint placeholder.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounded up so that a fractional ratio never asks for too few pixels: a side of 26 at 1.25 is
    // 32.5, which becomes 33.
    const QImage thumbnail = thumbnails_.thumbnail(*picture, int(std::ceil(side * ratio)));
    paintArtworkThumb(painter, square, thumbnail, option.palette);
}

void ChapterFieldDelegate::paintRemove(QPainter& painter,
                                       const QStyleOptionViewItem& option) const {
    // A minus in a circle, drawn so it shows with any icon theme or none.
    const qreal side = std::min<qreal>(14, option.rect.height() - 6);
    QRectF circle(0, 0, side, side);
    circle.moveCenter(QRectF(option.rect).center());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(secondaryColor(option.palette), 1.2));
    painter.drawEllipse(circle);
    const qreal inset = side * 0.28;
    painter.drawLine(QPointF(circle.left() + inset, circle.center().y()),
                     QPointF(circle.right() - inset, circle.center().y()));
    painter.restore();
}

void ChapterFieldDelegate::paintPlay(QPainter& painter, const QStyleOptionViewItem& option,
                                     bool enabled) const {
    // A triangle, drawn so it shows with any icon theme or none; faint while nothing can play.
    const qreal side = std::min<qreal>(12, option.rect.height() - 8);
    QRectF box(0, 0, side, side);
    box.moveCenter(QRectF(option.rect).center());
    // The two left corners move right by a tenth of the side, since a triangle filling its box
    // looks too far left. With a side of 12 they sit 1.2 in, and the tip stays on the right edge.
    const QPointF corners[] = {box.topLeft() + QPointF(side * 0.1, 0),
                               QPointF(box.right(), box.center().y()),
                               box.bottomLeft() + QPointF(side * 0.1, 0)};
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor ink = enabled ? accentColor(option.palette) : secondaryColor(option.palette);
    if (!enabled) ink.setAlphaF(0.45f);
    painter.setBrush(ink);
    painter.drawPolygon(corners, 3);
    painter.restore();
}

// Sees the editors' events before they do. Return in a start field is handled here; all other keys
// and fields go on to the base class, which has the usual Tab, Escape and Return handling.
bool ChapterFieldDelegate::eventFilter(QObject* object, QEvent* event) {
    auto* edit = qobject_cast<QLineEdit*>(object);
    if (edit && event->type() == QEvent::KeyPress &&
        edit->placeholderText() == QStringLiteral("0:00")) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The commit comes before the callback, so that the model has taken or refused the
            // typed start by the time startSubmitted_ runs. The callback runs in both cases.
            // Returning true keeps the base class from committing and closing a second time.
            emit commitData(edit);
            emit closeEditor(edit, QAbstractItemDelegate::NoHint);
            startSubmitted_();
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

} // namespace vellumark
