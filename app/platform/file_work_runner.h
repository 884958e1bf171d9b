#pragma once

#include "platform/platform_services.h"

#include <QPointer>
#include <QProgressDialog>
#include <chrono>
#include <memory>
#include <mutex>

class QWidget;

namespace vellumark {

// Runs file work on a worker thread while the main thread keeps painting. Work that takes
// longer than `dialogDelay` gets a progress dialog with the file name, a percentage and
// Cancel; the steps of one batch ("2 of 5 — name") share one dialog.
class FileWorkRunner {
public:
    explicit FileWorkRunner(std::chrono::milliseconds dialogDelay = std::chrono::milliseconds(500));
    ~FileWorkRunner();
    FileWorkRunner(const FileWorkRunner&) = delete;
    FileWorkRunner& operator=(const FileWorkRunner&) = delete;

    void setWindow(QWidget* window) { window_ = window; }
    // Returns when the work is done, rethrowing what it threw.
    void run(const FileWorkStep& step,
             const std::function<void(const SaveProgress& progress)>& work);
    // Shows `sentence` in place of the step's name until the step ends; from any thread.
    void note(const QString& sentence);
    // The dialog while one is shown.
    QProgressDialog* dialog() const { return dialog_; }

private:
    struct Batch;
    void showDialog(const FileWorkStep& step);
    void endBatch();

    std::chrono::milliseconds dialogDelay_;
    QPointer<QWidget> window_;
    std::unique_ptr<Batch> batch_;
    QPointer<QProgressDialog> dialog_;
    std::mutex noteGuard_;
    QString note_; // told by the running step's work
};

} // namespace vellumark
