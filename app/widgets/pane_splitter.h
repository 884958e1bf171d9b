#pragma once

#include <QSplitter>

namespace vellumark {

// A splitter whose handles are plain lines in the palette's mid colour, as the desktop draws
// the border between a sidebar and its content. Drawn by hand rather than by a style sheet: a
// style sheet here would be inherited by every widget in both panes, and restyling a whole
// editor each time one is put in costs more than building it.
class PaneSplitter : public QSplitter {
    Q_OBJECT
public:
    explicit PaneSplitter(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    QSplitterHandle* createHandle() override;
};

} // namespace vellumark
