/*
 * Lays out a file name in at most two wrapped lines and paints it. One line counter serves both
 * the height the layout asks for and the search for a shortened text that fits. Painting repeats
 * the same font and wrap mode, so the lines drawn are the lines counted; change these in both
 * places or the text may run past its height.
 */
#include "widgets/file_name_label.h"

#include <QPainter>
#include <QTextLayout>

namespace vellumark {

namespace {

constexpr int maxLines = 2;

QTextOption wrapAnywhere() {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

} // namespace

FileNameLabel::FileNameLabel(const QString& name, QWidget* parent) : QWidget(parent), name_(name) {
    setAccessibleName(name);
    setToolTip(name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

int FileNameLabel::lineCount(const QString& text, int width) const {
    QTextLayout layout(text, font());
    layout.setTextOption(wrapAnywhere());
    layout.beginLayout();
    int lines = 0;
    // An invalid line means the text is used up. The width has to be set before the next
    // createLine(), since it decides how much text this line takes.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}

QString FileNameLabel::shownText() const {
    // A widget not yet laid out may have no width; one pixel keeps the layout and the budget below
    // positive.
    const int width = std::max(1, contentsRect().width());
    if (lineCount(name_, width) <= maxLines) return name_;
    // Shorten in the middle until the rest fits in two lines.
    const QFontMetrics metrics(font());
    // The budget is the total text width over both lines. At width 100 it starts at 200, but
    // wrapping can leave room unused at the end of a line, so such a text may still need three;
    // each pass then gives up about one character.
    for (int budget = width * maxLines; budget > 0; budget -= metrics.averageCharWidth()) {
        const QString shortened = metrics.elidedText(name_, Qt::ElideMiddle, budget);
        if (lineCount(shortened, width) <= maxLines) return shortened;
    }
    // Reached when no budget gave a fit: settle for what one line's width holds.
    return metrics.elidedText(name_, Qt::ElideMiddle, width);
}

QSize FileNameLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    // The preferred width is the whole name on one line, while the height is for the current
    // width.
    return {metrics.horizontalAdvance(name_), heightForWidth(width())};
}

QSize FileNameLabel::minimumSizeHint() const {
    return {fontMetrics().averageCharWidth() * 10, fontMetrics().lineSpacing()};
}

int FileNameLabel::heightForWidth(int width) const {
    // Counts the full name, not the shortened one: a name needing five lines asks for two, the
    // most that is painted.
    const int lines = std::clamp(lineCount(name_, std::max(1, width)), 1, maxLines);
    return lines * fontMetrics().lineSpacing();
}

void FileNameLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    QTextLayout layout(shownText(), font());
    layout.setTextOption(wrapAnywhere());
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(contentsRect().width());
        line.setPosition({0, y});
        y += line.height();
    }
    layout.endLayout();
    layout.draw(&painter, contentsRect().topLeft());
}

} // namespace vellumark
