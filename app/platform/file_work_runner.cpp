/*
 * Runs each piece of file work on a thread of its own and reports back on the main thread, with a
 * progress dialog when a batch takes long. run() makes a Flight, which the worker fills with byte
 * counts and any failure; a timer calls refresh() to carry the counts to the dialog and a cancel
 * back to the worker. When the thread ends, land() drops the Flight, ends the batch if it is over
 * and finishes the reply. Steps of one batch share the clock, the dialog and the cancellation.
 */
#include "platform/file_work_runner.h"

#include "records/vellumark_error.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <exception>

namespace vellumark {

namespace {

constexpr int refreshMs = 40;

QString labelFor(const FileWorkStep& step) {
    if (step.count <= 1) return QObject::tr("Saving “%1”").arg(step.fileName);
    // The file name goes in last, so a "%1" inside it is not taken for a place to fill.
    return QObject::tr("%1 of %2 — %3").arg(step.index).arg(step.count).arg(step.fileName);
}

} // namespace

struct FileWorkRunner::Batch {
    int count = 1;
    QElapsedTimer clock;
    bool cancelled = false;
};

// One step on its way: what the worker and the main thread share while it runs.
struct FileWorkRunner::Flight {
    FileWorkStep step;
    QPointer<FileWorkReply> reply;
    std::unique_ptr<QThread> worker;
    QTimer refresh;
    std::atomic<std::uint64_t> written{0};
    std::atomic<std::uint64_t> total{0};
    std::atomic<bool> cancelled{false};
    std::exception_ptr failure; // written by the worker, read after it ended
};

FileWorkRunner::FileWorkRunner(std::chrono::milliseconds dialogDelay) : dialogDelay_(dialogDelay) {}

FileWorkRunner::~FileWorkRunner() {
    for (const auto& flight : flights_) {
        // The work learns of this only at its next progress call, and the wait lasts until it
        // returns.
        flight->cancelled = true;
        flight->worker->wait();
        delete flight->reply.data(); // it will not finish: no one is left to hear it
    }
    endBatch();
}

FileWorkReply* FileWorkRunner::run(const FileWorkStep& step, PlatformServices::FileWork work) {
    // Steps 2 to 5 of 5 join the batch that step 1 opened, and its clock runs on: five saves of
    // 200 ms with a 500 ms delay bring up the dialog during the third.
    if (!batch_ || step.index <= 1 || step.count != batch_->count) {
        endBatch();
        batch_ = std::make_unique<Batch>();
        batch_->count = step.count;
        batch_->clock.start();
    }
    auto* reply = new FileWorkReply;
    // Still set when Cancel came too late to stop the step before: that one succeeded, and this
    // one is refused.
    if (batch_->cancelled) {
        if (step.index >= step.count) endBatch();
        reply->finishLater(std::make_exception_ptr(SaveCancelled()));
        return reply;
    }
    if (dialog_) dialog_->setLabelText(labelFor(step));
    // Clears the last step's note before the new worker can set its own.
    note(QString());

    auto flight = std::make_shared<Flight>();
    flight->step = step;
    flight->reply = reply;
    // A bare pointer will do: flights_ holds the Flight until its worker has been waited for.
    Flight* shared = flight.get();
    flight->worker.reset(QThread::create([shared, work = std::move(work)] {
        try {
            work([shared](std::uint64_t written, std::uint64_t total) {
                shared->written = written;
                shared->total = total;
                return !shared->cancelled;
            });
        } catch (...) {
            // Kept for the reply: an exception leaving the thread's function would end the
            // program.
            shared->failure = std::current_exception();
        }
    }));
    // Queued: the thread says it finished from its own thread; the landing is on ours.
    QObject::connect(
        flight->worker.get(), &QThread::finished, reply, [this, shared] { land(*shared); },
        Qt::QueuedConnection);
    flight->refresh.setInterval(refreshMs);
    QObject::connect(&flight->refresh, &QTimer::timeout, reply,
                     [this, shared] { refresh(*shared); });
    flights_.push_back(flight);
    flight->refresh.start();
    flight->worker->start();
    return reply;
}

void FileWorkRunner::refresh(Flight& flight) {
    if (!batch_) return;
    if (!dialog_ && batch_->clock.elapsed() >= dialogDelay_.count()) showDialog(flight.step);
    if (!dialog_) return;
    {
        const std::lock_guard lock(noteGuard_);
        dialog_->setLabelText(note_.isEmpty() ? labelFor(flight.step) : note_);
    }
    const std::uint64_t total = flight.total;
    // 3 written of 12 gives 25; a total still at 0 leaves the bar alone and avoids a division by
    // zero.
    if (total > 0) dialog_->setValue(int(flight.written * 100 / total));
    if (dialog_->wasCanceled()) {
        flight.cancelled = true;
        batch_->cancelled = true;
    }
}

void FileWorkRunner::land(Flight& flight) {
    // The signal is sent from the thread while it still runs; only after this wait may the failure
    // be read and the thread object destroyed.
    flight.worker->wait();
    flight.refresh.stop();
    // Copied out, because removing the flight from the list destroys what `flight` refers to.
    const std::exception_ptr failure = flight.failure;
    const FileWorkStep step = flight.step;
    FileWorkReply* reply = flight.reply;
    flights_.remove_if([&](const auto& flown) { return flown.get() == &flight; });

    bool cancelled = false;
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const SaveCancelled&) {
            cancelled = true;
        } catch (...) {
        }
    }
    // Done before the reply finishes, as a slot of it may call run() and open a new batch. A
    // failure other than a cancel leaves the batch open for its next step.
    if (cancelled || step.index >= step.count) endBatch();
    if (reply) reply->finish(failure);
}

void FileWorkRunner::note(const QString& sentence) {
    const std::lock_guard lock(noteGuard_);
    note_ = sentence;
}

void FileWorkRunner::showDialog(const FileWorkStep& step) {
    // Made only now: a QProgressDialog shows itself after its own timer otherwise. Modeless: the
    // window stays usable while a file is written.
    auto* dialog = new QProgressDialog(labelFor(step), QObject::tr("Cancel"), 0, 100, window_);
    dialog->setWindowTitle(QObject::tr("Saving"));
    dialog->setWindowModality(Qt::NonModal);
    // Reaching 100 would otherwise hide the dialog between the steps of a batch.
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
