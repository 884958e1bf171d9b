#pragma once

#include <QWidget>

namespace vellumark {

// A file name in at most two lines, wrapped anywhere and shortened in the middle when longer,
// so both the start and the extension stay visible.
class FileNameLabel : public QWidget {
    Q_OBJECT
public:
    explicit FileNameLabel(const QString& name, QWidget* parent = nullptr);
    const QString& name() const { return name_; }
    // What fits in two lines of the current width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int lineCount(const QString& text, int width) const;

    QString name_;
};

} // namespace vellumark
