#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>

namespace vellumark {

class Workspace;

// Shows the workspace's alert text over the window ("Vellumark", the text, "OK") and clears
// the text however the box is dismissed. A new text while the box is up replaces its text.
class AlertPresenter : public QObject {
    Q_OBJECT
public:
    AlertPresenter(Workspace& workspace, QWidget* window);
    QMessageBox* box() const { return box_; }

private:
    void follow();
    Workspace& workspace_;
    QWidget* window_;
    QPointer<QMessageBox> box_;
};

} // namespace vellumark
