/*
 * Gives a splitter handles one pixel thick that fill themselves with the palette's Mid colour;
 * QSplitter calls createHandle for each handle it needs, and the splitter, as parent, owns it.
 */
#include "widgets/pane_splitter.h"

#include <QPainter>
#include <QSplitterHandle>

namespace vellumark {

namespace {

class LineHandle : public QSplitterHandle {
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), palette().color(QPalette::Mid));
    }
};

} // namespace

PaneSplitter::PaneSplitter(Qt::Orientation orientation, QWidget* parent)
    : QSplitter(orientation, parent) {
    setHandleWidth(1);
}

QSplitterHandle* PaneSplitter::createHandle() {
    return new LineHandle(orientation(), this);
}

} // namespace vellumark
