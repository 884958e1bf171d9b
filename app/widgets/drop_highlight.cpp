#include "widgets/drop_highlight.h"

#include "widgets/desktop_look.h"

#include <QEvent>
#include <QPainter>

namespace vellumark {

namespace {
constexpr qreal inset = 4;
constexpr qreal lineWidth = 3;
constexpr qreal radius = 10;
} // namespace

DropHighlight::DropHighlight(QWidget* covered) : QWidget(covered) {
    setObjectName("dropHighlight");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(covered->rect());
    covered->installEventFilter(this);
    hide();
}

bool DropHighlight::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

void DropHighlight::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(accentColor(palette()), lineWidth));
    painter.setBrush(Qt::NoBrush);
    // The stroke is centred on the path: move it in by half its width so all of it shows.
    const qreal edge = inset + lineWidth / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(edge, edge, -edge, -edge), radius, radius);
}

} // namespace vellumark
