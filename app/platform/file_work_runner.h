#pragma once

#include "platform/platform_services.h"

#include <QPointer>
#include <QProgressDialog>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>

class QWidget;

namespace vellumark {

// Runs file work on a worker thread and answers with a reply that finishes on the main thread;
// nothing waits meanwhile. Work that takes longer than `dialogDelay` gets a modeless progress
// dialog with the file name, a percentage and Cancel; the steps of one batch ("2 of 5 — name")
// share one dialog, and once one is cancelled the rest of its batch is cancelled unstarted.
class FileWorkRunner {
public:
    explicit FileWorkRunner(std::chrono::milliseconds dialogDelay = std::chrono::milliseconds(500));
    // Cancels the work still running and waits for its thread.
    ~FileWorkRunner();
    FileWorkRunner(const FileWorkRunner&) = delete;
    FileWorkRunner& operator=(const FileWorkRunner&) = delete;

    void setWindow(QWidget* window) { window_ = window; }
    FileWorkReply* run(const FileWorkStep& step, PlatformServices::FileWork work);
    // Shows `sentence` in place of the step's name until the step ends; from any thread.
    void note(const QString& sentence);
    // The dialog while one is shown.
    QProgressDialog* dialog() const { return dialog_; }

private:
    struct Batch;
    struct Flight;
    void refresh(Flight& flight);
    void land(Flight& flight);
    void showDialog(const FileWorkStep& step);
    void endBatch();

    std::chrono::milliseconds dialogDelay_;
    QPointer<QWidget> window_;
    std::unique_ptr<Batch> batch_;
    QPointer<QProgressDialog> dialog_;
    std::list<std::shared_ptr<Flight>> flights_;
    std::mutex noteGuard_;
    QString note_; // told by the running step's work
};

} // namespace vellumark
