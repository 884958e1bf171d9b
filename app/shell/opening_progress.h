#pragma once

#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <chrono>

namespace vellumark {

class Workspace;

// Opening that takes longer than `delay` shows how many of the named files were read, with
// Cancel, in a modeless dialog over the window; Cancel stops the opening.
class OpeningProgress : public QObject {
    Q_OBJECT
public:
    OpeningProgress(Workspace& workspace, QWidget* window,
                    std::chrono::milliseconds delay = std::chrono::milliseconds(500));
    // The dialog while one is shown.
    QProgressDialog* dialog() const { return dialog_; }

private:
    void follow(int read, int count);
    void show();
    void hide();

    Workspace& workspace_;
    QPointer<QWidget> window_;
    QTimer delay_;
    QPointer<QProgressDialog> dialog_;
    int read_ = 0;
    int count_ = 0;
};

} // namespace vellumark
