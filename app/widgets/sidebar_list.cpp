/*
 * Shows a frameless list that draws a wrapped text in its viewport while the model is missing or
 * has no rows. The size hint and the painting measure that text through the same font and
 * rectangle, so the room asked for fits what is drawn. Menu requests from the keyboard, whether
 * they come as a key press or as a context menu event, meet in one method that emits the signal a
 * right click leads to.
 */
#include "widgets/sidebar_list.h"

#include "widgets/desktop_look.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vellumark {

namespace {
constexpr int textMargin = 12;
}

SidebarList::SidebarList(QString emptyText, QWidget* parent)
    : QListView(parent), emptyText_(std::move(emptyText)) {
    setFrameShape(QFrame::NoFrame);
    // sizeHint multiplies the height of row 0 by the row count, and dataChanged skips relayout;
    // both rely on rows of equal height.
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

QFont SidebarList::emptyTextFont() const {
    return emptyTextSmall_ ? captionFont(font()) : font();
}

QRect SidebarList::emptyTextRect() const {
    // A viewport 200 wide leaves 176 for the text. The floor of 40 keeps the wrapping width
    // positive before layout or in a very narrow sidebar.
    const int width = qMax(40, viewport()->width() - 2 * textMargin);
    const QRect bounds =
        QFontMetrics(emptyTextFont())
            .boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap | Qt::AlignLeft, emptyText_);
    return QRect(textMargin, 4, width, bounds.height());
}

QSize SidebarList::sizeHint() const {
    const int rows = model() ? qMin(model()->rowCount(), maximumRows_) : 0;
    // The extra 12 leaves 4 above the text, where its rectangle starts, and 8 below.
    int height = rows > 0 ? rows * qMax(1, sizeHintForRow(0)) : emptyTextRect().height() + 12;
    return {QListView::sizeHint().width(), height + 2 * frameWidth()};
}

void SidebarList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                              const QList<int>& roles) {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

bool SidebarList::event(QEvent* event) {
    // The menu key as the desktop reports it: the menu of the current row, not the one under
    // the pointer.
    if (event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        requestMenuAtCurrentRow();
        // Stopping here keeps the base class from emitting a second request at the event's own
        // position.
        return true;
    }
    return QListView::event(event);
}

void SidebarList::focusInEvent(QFocusEvent* event) {
    QListView::focusInEvent(event);
    // NoUpdate sets the current row without selecting it, so tabbing into the list does not act as
    // a choice.
    if (!currentIndex().isValid() && model() && model()->rowCount() > 0)
        selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
}

void SidebarList::keyPressEvent(QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey) {
        requestMenuAtCurrentRow();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        currentIndex().isValid()) {
        emit rowTriggered(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

void SidebarList::requestMenuAtCurrentRow() {
    if (!currentIndex().isValid()) return;
    emit customContextMenuRequested(visualRect(currentIndex()).center());
}

void SidebarList::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // The base class would select the row under the pointer. The menu still opens, because Qt
        // sends its context menu event separately.
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void SidebarList::paintEvent(QPaintEvent* event) {
    QListView::paintEvent(event);
    if (model() && model()->rowCount() > 0) return;
    QPainter painter(viewport());
    painter.setPen(secondaryColor(palette()));
    painter.setFont(emptyTextFont());
    painter.drawText(emptyTextRect(), Qt::TextWordWrap | Qt::AlignLeft, emptyText_);
}

} // namespace vellumark
