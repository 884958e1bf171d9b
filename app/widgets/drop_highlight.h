#pragma once

#include <QWidget>

namespace vellumark {

// Drawn over the window's content while a drag it accepts is over it: a rounded rectangle in
// the accent colour, inset from the edges. It never takes a mouse event.
class DropHighlight : public QWidget {
    Q_OBJECT
public:
    explicit DropHighlight(QWidget* covered);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vellumark
