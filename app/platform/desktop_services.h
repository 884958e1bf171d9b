#pragma once

#include "io/file_pieces.h"
#include "platform/file_work_reply.h"

#include <QString>
#include <QUrl>
#include <functional>

namespace vellumark {

// One step of a save shown to the user: "2 of 5 — ep.m4b" (a single save has count 1).
struct FileWorkStep {
    QString fileName;
    int index = 1;
    int count = 1;
};

// The desktop's services: its recent list, trash and file manager, web addresses, and file
// work on a worker thread with its progress. The program uses GLib's recent list, the
// freedesktop trash and D-Bus; tests use a fake that records what was asked.
class DesktopServices {
public:
    virtual ~DesktopServices() = default;

    // Adds the file to the desktop's recently used list.
    virtual void noteRecentDocument(const QString& path) = 0;
    // Moves the file to the trash; false when that failed.
    virtual bool moveToTrash(const QString& path) = 0;
    virtual void revealInFileManager(const QString& path) = 0;
    virtual void openWebAddress(const QUrl& address) = 0;
    // Starts file work that touches no model object and returns at once. The desktop runs it on
    // a worker thread and shows a modeless progress dialog with Cancel when it takes long;
    // Cancel makes `progress` return false. The reply finishes on the main thread with what the
    // work threw. One piece of work at a time: the next starts once the last has finished.
    using FileWork = std::function<void(const SaveProgress& progress)>;
    virtual FileWorkReply* runFileWork(const FileWorkStep& step, FileWork work) = 0;
    // Told by that work, from its thread, what keeps it from going on ("Waiting for another
    // program to finish with …"): the progress shows it in place of the file's name.
    virtual void noteFileWork(const QString& sentence) = 0;
};

} // namespace vellumark
