#pragma once

#include "platform/file_work_runner.h"
#include "platform/platform_services.h"

#include <QFuture>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <atomic>
#include <mutex>

class QWidget;

namespace vellumark {

// The desktop's services for the application model: Qt's dialogs, the freedesktop recent
// list and trash, the file manager over D-Bus and the default browser.
class DesktopPlatform : public PlatformServices {
public:
    explicit DesktopPlatform(
        std::chrono::milliseconds progressDelay = std::chrono::milliseconds(500));
    // The window the dialogs belong to.
    ~DesktopPlatform() override;
    void setWindow(QWidget* window);

    void ask(const QObject* receiver, const QString& message, const QString& informativeText,
             const std::vector<Choice>& choices, std::function<void(int)> answered) override;
    void chooseFilesToOpen(const QObject* receiver, const QString& message,
                           const QStringList& nameFilters,
                           std::function<void(const QStringList&)> chosen) override;
    void chooseSaveLocation(const QObject* receiver, const QString& caption,
                            const QString& proposedPath, const QStringList& nameFilters,
                            std::function<void(std::optional<SaveLocation>)> chosen) override;
    void chooseFolder(const QObject* receiver, const QString& message, const QString& startFolder,
                      std::function<void(std::optional<QString>)> chosen) override;
    void noteRecentDocument(const QString& path) override;
    bool moveToTrash(const QString& path) override;
    void revealInFileManager(const QString& path) override;
    void openWebAddress(const QUrl& address) override;
    FileWorkReply* runFileWork(const FileWorkStep& step, FileWork work) override;
    void noteFileWork(const QString& sentence) override;

    FileWorkRunner& fileWork() { return fileWork_; }

private:
    void writeRecentDocuments();

    QPointer<QWidget> window_;
    // The recent list is rewritten and synced to disk on every addition: off the main thread,
    // the files noted meanwhile going in together, so opening files never waits for the disk.
    // On a thread of its own: Qt paints with the shared pool's threads (see runProgram).
    QThreadPool recentWork_;
    std::mutex recentLock_;
    QStringList recentPending_;
    bool recentWriting_ = false; // a writer is taking what is pending
    QFuture<void> recentWriter_;
    std::atomic<bool> stopping_{false};
    FileWorkRunner fileWork_;
};

} // namespace vellumark
