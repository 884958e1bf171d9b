/*
 * Carries out the application model's requests with Qt dialogs, D-Bus and worker threads.
 * Questions and file panels open without blocking; their answers arrive through the finished
 * signal and are dropped if the receiver has gone. Recently used files collect in a list under a
 * mutex, which a single background writer empties batch by batch. File work is passed on to the
 * FileWorkRunner member, which is given the same window as the dialogs here.
 */
#include "platform/desktop_platform.h"

#include "platform/recent_documents.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

namespace vellumark {

DesktopPlatform::DesktopPlatform(std::chrono::milliseconds progressDelay)
    : fileWork_(progressDelay) {
    // One thread, so a new writer cannot touch the list while the one before it is still
    // returning.
    recentWork_.setMaxThreadCount(1);
}

DesktopPlatform::~DesktopPlatform() {
    stopping_ = true; // what is not written yet is left out: quitting does not wait for it
    // The writer uses this object's members, so it must have left before they go. A batch it is
    // already adding is still completed; if no writer was ever started, the empty future returns
    // at once.
    recentWriter_.waitForFinished();
}

void DesktopPlatform::setWindow(QWidget* window) {
    window_ = window;
    // The runner makes a progress dialog of its own and so needs the window as well.
    fileWork_.setWindow(window);
}

namespace {

QMessageBox::ButtonRole boxRole(Choice::Role role) {
    switch (role) {
    case Choice::Role::destructive:
        return QMessageBox::DestructiveRole;
    case Choice::Role::reject:
        return QMessageBox::RejectRole;
    case Choice::Role::accept:
        // Takes the return below, as would a value outside the enum.
        break;
    }
    return QMessageBox::AcceptRole;
}

} // namespace

void DesktopPlatform::ask(const QObject* receiver, const QString& message,
                          const QString& informativeText, const std::vector<Choice>& choices,
                          std::function<void(int)> answered) {
    // With nothing to press there is no question: this returns without ever calling `answered`.
    if (choices.empty()) return;
    auto* box = new QMessageBox(window_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QStringLiteral("Vellumark"));
    box->setIconPixmap(QApplication::windowIcon().pixmap(64));
    box->setText(message);
    box->setInformativeText(informativeText);
    // Kept in the order of `choices`, whatever order the desktop shows the buttons in, so a
    // position here is the index to answer with. For Save, Discard and Cancel, pressing Discard
    // gives 1, and Escape gives 2 if Cancel has the reject role.
    QList<QAbstractButton*> added;
    for (const Choice& choice : choices) {
        QPushButton* button = box->addButton(choice.label, boxRole(choice.role));
        added << button;
        // Only the first accept button becomes the default; of several reject buttons the last
        // would be the escape button.
        if (choice.role == Choice::Role::accept && !box->defaultButton())
            box->setDefaultButton(button);
        if (choice.role == Choice::Role::reject) box->setEscapeButton(button);
    }
    // The receiver is watched, not owned: once it is deleted the guard is null and the answer is
    // dropped. For the same reason a null receiver would never be answered.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, added, guard = QPointer(receiver), answered = std::move(answered)] {
                         // Closed by the window's button: finished comes before the box
                         // notes its escape button as the one clicked.
                         QAbstractButton* pressed = box->clickedButton();
                         if (!pressed) pressed = box->escapeButton();
                         if (guard) answered(int(added.indexOf(pressed)));
                     });
    box->open();
}

namespace {

// A file panel that goes when closed and hands its answer to `finished` while `receiver` lives.
QFileDialog* panel(QWidget* window, const QString& caption, const QString& folder,
                   const QStringList& nameFilters, const QObject* receiver,
                   std::function<void(QFileDialog&, bool accepted)> finished) {
    // Returned unopened, so that callers can set the file mode and options first. After a cancel
    // `finished` still runs, with `accepted` false.
    auto* dialog = new QFileDialog(window, caption, folder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!nameFilters.isEmpty()) dialog->setNameFilters(nameFilters);
    QObject::connect(
        dialog, &QFileDialog::finished, dialog,
        [dialog, guard = QPointer(receiver), finished = std::move(finished)](int result) {
            if (guard) finished(*dialog, result == QDialog::Accepted);
        });
    return dialog;
}

} // namespace

void DesktopPlatform::chooseFilesToOpen(const QObject* receiver, const QString& message,
                                        const QStringList& nameFilters,
                                        std::function<void(const QStringList&)> chosen) {
    QFileDialog* dialog = panel(window_, message, QString(), nameFilters, receiver,
                                [chosen = std::move(chosen)](QFileDialog& done, bool accepted) {
                                    // A cancelled panel may still hold a selection, so acceptance
                                    // decides, not the list.
                                    chosen(accepted ? done.selectedFiles() : QStringList());
                                });
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->open();
}

void DesktopPlatform::chooseSaveLocation(const QObject* receiver, const QString& caption,
                                         const QString& proposedPath,
                                         const QStringList& nameFilters,
                                         std::function<void(std::optional<SaveLocation>)> chosen) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A bare name is placed in the documents folder, while an absolute path passes through
    // filePath() unchanged: "ep.m4b" starts in the documents, "/shows/ep.m4b" in /shows.
    const QFileInfo proposed(QDir(documents).filePath(proposedPath));
    QFileDialog* dialog =
        panel(window_, caption, proposed.absolutePath(), nameFilters, receiver,
              [chosen = std::move(chosen)](QFileDialog& done, bool accepted) {
                  const QStringList files = done.selectedFiles();
                  // An accepted panel without a usable name counts as cancelled, so `chosen` never
                  // gets an empty path.
                  if (!accepted || files.isEmpty() || files.first().isEmpty())
                      chosen(std::nullopt);
                  else
                      chosen(SaveLocation{files.first(), done.selectedNameFilter()});
              });
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // The panel was made with the folder alone; this fills in the proposed name.
    dialog->selectFile(proposed.fileName());
    dialog->open();
}

void DesktopPlatform::chooseFolder(const QObject* receiver, const QString& message,
                                   const QString& startFolder,
                                   std::function<void(std::optional<QString>)> chosen) {
    QFileDialog* dialog = panel(window_, message, startFolder, {}, receiver,
                                [chosen = std::move(chosen)](QFileDialog& done, bool accepted) {
                                    const QStringList folders = done.selectedFiles();
                                    if (!accepted || folders.isEmpty())
                                        chosen(std::nullopt);
                                    else
                                        chosen(folders.first());
                                });
    // Directory mode makes a folder the answer, and ShowDirsOnly keeps files out of the listing.
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->open();
}

void DesktopPlatform::noteRecentDocument(const QString& path) {
    std::lock_guard lock(recentLock_);
    recentPending_ << path;
    // Told under the lock, so a writer that has just found nothing more to take is not counted
    // on for this one.
    if (recentWriting_) return; // it takes this one too
    recentWriting_ = true;
    // Reached only when the last writer has cleared the flag and is leaving, so the future
    // replaced here has no list work left to wait for.
    recentWriter_ = QtConcurrent::run(&recentWork_, [this] { writeRecentDocuments(); });
}

// Runs on the recentWork_ thread until nothing is pending, then ends instead of idling; the next
// noted file starts another writer.
void DesktopPlatform::writeRecentDocuments() {
    const RecentDocuments list;
    while (!stopping_) {
        QStringList paths;
        {
            std::lock_guard lock(recentLock_);
            // The check and the clearing of the flag happen under one lock: a path added between
            // them would find recentWriting_ still set and stay unwritten until another file is
            // noted.
            if (recentPending_.isEmpty()) {
                recentWriting_ = false;
                return;
            }
            // Takes the whole batch and lets go of the lock before the slow write: three files
            // noted during one write go into the next one together.
            paths.swap(recentPending_);
        }
        list.add(paths); // a list that cannot be written is not worth a message
    }
}

bool DesktopPlatform::moveToTrash(const QString& path) {
    return QFile::moveToTrash(path);
}

void DesktopPlatform::revealInFileManager(const QString& path) {
    // The call takes URIs, not paths; fully encoded, a space becomes %20.
    const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{uri} << QString();
    // The fallback for both failures below: the containing folder is opened, without the file
    // selected in it.
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    // Asynchronous, so a file manager that is slow to start does not hold up the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder](QDBusPendingCallWatcher* finished) {
                         if (finished->isError()) QDesktopServices::openUrl(folder);
                         // The watcher has no parent, so it must delete itself, and not while its
                         // own signal is being delivered.
                         finished->deleteLater();
                     });
}

void DesktopPlatform::openWebAddress(const QUrl& address) {
    QDesktopServices::openUrl(address);
}

// fileWork_ is the last member and so is destroyed first: work still running is cancelled and
// waited for then, after the recent list's writer has ended.
FileWorkReply* DesktopPlatform::runFileWork(const FileWorkStep& step, FileWork work) {
    return fileWork_.run(step, std::move(work));
}

// Comes from the worker thread; note() takes a lock for that.
void DesktopPlatform::noteFileWork(const QString& sentence) {
    fileWork_.note(sentence);
}

} // namespace vellumark
