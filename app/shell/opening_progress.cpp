/*
 * Waits for the first progress report, then lets the delay run before showing a dialog, so a quick
 * opening shows nothing. follow() keeps the latest numbers even without a dialog, and show()
 * starts from them. When the workspace reports the end, hide() returns everything to the starting
 * state for the next opening.
 */
#include "shell/opening_progress.h"

#include "model/workspace.h"

#include <QProgressDialog>

namespace vellumark {

namespace {

QString labelFor(int read, int count) {
    return count > 0 ? QObject::tr("Opening episodes: %1 of %2 read").arg(read).arg(count)
                     : QObject::tr("Opening episodes…");
}

} // namespace

OpeningProgress::OpeningProgress(Workspace& workspace, QWidget* window,
                                 std::chrono::milliseconds delay)
    : QObject(window), workspace_(workspace), window_(window) {
    delay_.setSingleShot(true);
    delay_.setInterval(delay);
    connect(&delay_, &QTimer::timeout, this, &OpeningProgress::show);
    connect(&workspace, &Workspace::openingProgress, this, &OpeningProgress::follow);
    connect(&workspace, &Workspace::openingFinished, this, [this] {
        // One opening may finish while another is still running; the dialog then stays.
        if (!workspace_.isOpening()) hide();
    });
}

void OpeningProgress::follow(int read, int count) {
    read_ = read;
    count_ = count;
    if (dialog_) {
        // The maximum goes first, so that the new value lies within the range.
        dialog_->setMaximum(count);
        dialog_->setValue(read);
        dialog_->setLabelText(labelFor(read, count));
    } else if (!delay_.isActive()) {
        delay_.start();
    }
}

void OpeningProgress::show() {
    // The opening may have ended while the delay ran.
    if (!workspace_.isOpening() || dialog_) return;
    auto* dialog =
        new QProgressDialog(labelFor(read_, count_), tr("Cancel"), 0, std::max(count_, 1), window_);
    dialog->setWindowTitle(tr("Opening"));
    dialog->setWindowModality(Qt::NonModal);
    // By default the dialog resets and closes itself on reaching its maximum; here only hide()
    // ends it.
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumWidth(360);
    dialog->setValue(read_);
    connect(dialog, &QProgressDialog::canceled, &workspace_, &Workspace::cancelOpening);
    dialog->show();
    dialog_ = dialog;
}

void OpeningProgress::hide() {
    delay_.stop();
    read_ = count_ = 0;
    if (!dialog_) return;
    dialog_->hide();
    // Deleted later, since cancelling can lead here from within the dialog's own signal.
    dialog_->deleteLater();
    dialog_ = nullptr;
}

} // namespace vellumark
