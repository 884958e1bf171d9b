#pragma once

#include <QListView>

namespace vellumark {

// A list in the sidebar: no frame, the sidebar's background, and a short text in place of the
// rows while it is empty. From the keyboard: Tab gives it a current row (the selection stays),
// the arrows move it, Return or Enter triggers it, and the menu key or Shift+F10 asks for its
// menu through customContextMenuRequested, at the row, in the viewport's coordinates as a click.
class SidebarList : public QListView {
    Q_OBJECT
public:
    explicit SidebarList(QString emptyText, QWidget* parent = nullptr);
    const QString& emptyText() const { return emptyText_; }
    // Tall enough for the rows (or the empty text) up to `maximumRows`, so a short list leaves
    // its room to the one above it.
    QSize sizeHint() const override;
    void setMaximumRows(int rows) { maximumRows_ = rows; }
    // The empty text in the smaller caption size.
    void setEmptyTextSmall(bool small) { emptyTextSmall_ = small; }

signals:
    void rowTriggered(const QModelIndex& index);

protected:
    // A row whose text changed repaints that row alone: rows are all the same size, so the
    // whole list is not laid out and painted again as QListView does for any change.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = {}) override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A right click only opens the row's menu: the selection stays as it was.
    void mousePressEvent(QMouseEvent* event) override;

private:
    void requestMenuAtCurrentRow();
    QRect emptyTextRect() const;
    QString emptyText_;
    QFont emptyTextFont() const;
    int maximumRows_ = 1 << 20;
    bool emptyTextSmall_ = false;
};

} // namespace vellumark
