#include "platform/file_work_runner.h"

#include "records/vellumark_error.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <exception>

namespace vellumark {

namespace {

constexpr int refreshMs = 40;

// What the worker and the main thread share while one step runs.
struct Flight {
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> total{0};
    std::atomic<bool> cancelled{false};
    std::exception_ptr failure;
};

QString labelFor(const FileWorkStep& step) {
    if (step.count <= 1) return QObject::tr("Saving “%1”").arg(step.fileName);
    return QObject::tr("%1 of %2 — %3").arg(step.index).arg(step.count).arg(step.fileName);
}

} // namespace

struct FileWorkRunner::Batch {
    int count = 1;
    QElapsedTimer clock;
    bool cancelled = false;
};

FileWorkRunner::FileWorkRunner(std::chrono::milliseconds dialogDelay) : dialogDelay_(dialogDelay) {}

FileWorkRunner::~FileWorkRunner() {
    endBatch();
}

void FileWorkRunner::run(const FileWorkStep& step,
                         const std::function<void(const SaveProgress& progress)>& work) {
    if (!batch_ || step.index <= 1 || step.count != batch_->count) {
        endBatch();
        batch_ = std::make_unique<Batch>();
        batch_->count = step.count;
        batch_->clock.start();
    }
    if (batch_->cancelled) throw SaveCancelled();
    if (dialog_) dialog_->setLabelText(labelFor(step));
    note(QString());

    auto flight = std::make_shared<Flight>();
    std::unique_ptr<QThread> worker(QThread::create([flight, &work] {
        try {
            work([&flight = *flight](std::uint64_t written, std::uint64_t total) {
                flight.written = written;
                flight.total = total;
                return !flight.cancelled;
            });
        } catch (...) {
            flight->failure = std::current_exception();
        }
    }));
    bool finished = false;
    QObject::connect(worker.get(), &QThread::finished, worker.get(),
                     [&finished] { finished = true; });

    QTimer refresh;
    refresh.setInterval(refreshMs);
    QObject::connect(&refresh, &QTimer::timeout, [&] {
        if (!dialog_ && batch_->clock.elapsed() >= dialogDelay_.count()) showDialog(step);
        if (!dialog_) return;
        {
            const std::lock_guard lock(noteGuard_);
            dialog_->setLabelText(note_.isEmpty() ? labelFor(step) : note_);
        }
        const std::uint64_t total = flight->total;
        if (total > 0) dialog_->setValue(int(flight->written * 100 / total));
        if (dialog_->wasCanceled()) {
            flight->cancelled = true;
            batch_->cancelled = true;
        }
    });
    refresh.start();
    worker->start();
    // Until the dialog is up, the window paints but takes no input: nothing may change the
    // model while its file is being written. Once up, the dialog is modal and takes the input.
    while (!finished) {
        const auto input = dialog_ ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
        QCoreApplication::processEvents(input | QEventLoop::WaitForMoreEvents);
    }
    worker->wait();
    refresh.stop();

    const bool lastStep = step.index >= step.count;
    if (flight->failure) {
        bool cancelled = false;
        try {
            std::rethrow_exception(flight->failure);
        } catch (const SaveCancelled&) {
            cancelled = true;
        } catch (...) {
        }
        if (cancelled || lastStep) endBatch();
        std::rethrow_exception(flight->failure);
    }
    if (lastStep) endBatch();
}

void FileWorkRunner::note(const QString& sentence) {
    const std::lock_guard lock(noteGuard_);
    note_ = sentence;
}

void FileWorkRunner::showDialog(const FileWorkStep& step) {
    // Made only now: a QProgressDialog shows itself after its own timer otherwise.
    auto* dialog = new QProgressDialog(labelFor(step), QObject::tr("Cancel"), 0, 100, window_);
    dialog->setWindowTitle(QObject::tr("Saving"));
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumWidth(360);
    dialog->setValue(0);
    dialog->show();
    dialog_ = dialog;
}

void FileWorkRunner::endBatch() {
    batch_.reset();
    if (dialog_) {
        dialog_->hide();
        dialog_->deleteLater();
        dialog_ = nullptr;
    }
}

} // namespace vellumark
