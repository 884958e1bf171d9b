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
    : fileWork_(progressDelay) {}

DesktopPlatform::~DesktopPlatform() {
    stopping_ = true; // what is not written yet is left out: quitting does not wait for it
    recentWriter_.waitForFinished();
}

void DesktopPlatform::setWindow(QWidget* window) {
    window_ = window;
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
        break;
    }
    return QMessageBox::AcceptRole;
}

} // namespace

int DesktopPlatform::ask(const QString& message, const QString& informativeText,
                         const std::vector<Choice>& choices) {
    QMessageBox box(window_);
    box.setWindowTitle(QStringLiteral("Vellumark"));
    box.setIconPixmap(QApplication::windowIcon().pixmap(64));
    box.setText(message);
    box.setInformativeText(informativeText);
    QList<QPushButton*> added;
    for (const Choice& choice : choices) {
        added << box.addButton(choice.label, boxRole(choice.role));
        if (choice.role == Choice::Role::accept && !box.defaultButton())
            box.setDefaultButton(added.last());
        if (choice.role == Choice::Role::reject) box.setEscapeButton(added.last());
    }
    if (added.isEmpty()) return -1;
    box.exec();
    return int(added.indexOf(static_cast<QPushButton*>(box.clickedButton())));
}

QStringList DesktopPlatform::chooseFilesToOpen(const QString& message,
                                               const QStringList& nameFilters) {
    return QFileDialog::getOpenFileNames(window_, message, QString(),
                                         nameFilters.join(QStringLiteral(";;")));
}

std::optional<Dialogs::SaveLocation>
DesktopPlatform::chooseSaveLocation(const QString& caption, const QString& proposedPath,
                                    const QStringList& nameFilters) {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString chosenFilter;
    const QString chosen =
        QFileDialog::getSaveFileName(window_, caption, QDir(documents).filePath(proposedPath),
                                     nameFilters.join(QStringLiteral(";;")), &chosenFilter);
    if (chosen.isEmpty()) return std::nullopt;
    return SaveLocation{chosen, chosenFilter};
}

std::optional<QString> DesktopPlatform::chooseFolder(const QString& message,
                                                     const QString& startFolder) {
    const QString chosen = QFileDialog::getExistingDirectory(window_, message, startFolder);
    if (chosen.isEmpty()) return std::nullopt;
    return chosen;
}

void DesktopPlatform::noteRecentDocument(const QString& path) {
    std::lock_guard lock(recentLock_);
    recentPending_ << path;
    if (recentWriter_.isRunning()) return; // it takes this one too
    recentWriter_ = QtConcurrent::run([this] { writeRecentDocuments(); });
}

void DesktopPlatform::writeRecentDocuments() {
    const RecentDocuments list;
    while (!stopping_) {
        QStringList paths;
        {
            std::lock_guard lock(recentLock_);
            if (recentPending_.isEmpty()) return;
            paths.swap(recentPending_);
        }
        list.add(paths); // a list that cannot be written is not worth a message
    }
}

bool DesktopPlatform::moveToTrash(const QString& path) {
    return QFile::moveToTrash(path);
}

void DesktopPlatform::revealInFileManager(const QString& path) {
    const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{uri} << QString();
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absolutePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [folder](QDBusPendingCallWatcher* finished) {
                         if (finished->isError()) QDesktopServices::openUrl(folder);
                         finished->deleteLater();
                     });
}

void DesktopPlatform::openWebAddress(const QUrl& address) {
    QDesktopServices::openUrl(address);
}

FileWorkReply* DesktopPlatform::runFileWork(const FileWorkStep& step, FileWork work) {
    return fileWork_.run(step, std::move(work));
}

void DesktopPlatform::noteFileWork(const QString& sentence) {
    fileWork_.note(sentence);
}

} // namespace vellumark
