#pragma once

#include "io/file_pieces.h"
#include "platform/file_work_reply.h"

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <vector>

namespace vellumark {

// One step of a save shown to the user: "2 of 5 — ep.m4b" (a single save has count 1).
struct FileWorkStep {
    QString fileName;
    int index = 1;
    int count = 1;
};

// A button of a question: its label and what pressing it means. The desktop places buttons by
// their roles, in its own order; Escape and closing the question press the `reject` one.
struct Choice {
    enum class Role { accept, destructive, reject };
    QString label;
    Role role = Role::accept;
};

// What the application model asks of the desktop. The program installs the real one (dialogs,
// GLib's recent list, the freedesktop trash, D-Bus); tests install a scripted fake that records
// what was asked.
class PlatformServices {
public:
    virtual ~PlatformServices() = default;

    // A modal question; the first `accept` choice is the default. Returns the index of the
    // choice pressed.
    virtual int ask(const QString& message, const QString& informativeText,
                    const std::vector<Choice>& choices) = 0;
    // A modal open panel with multiple selection; `nameFilters` as QFileDialog takes them.
    // Returns the chosen paths, empty when cancelled.
    virtual QStringList chooseFilesToOpen(const QString& message,
                                          const QStringList& nameFilters) = 0;
    // Where a save panel put the file, and the filter the user left chosen in it.
    struct SaveLocation {
        QString path;
        QString chosenFilter; // one of the panel's filters, or empty when it did not say
    };
    // A modal save panel titled `caption` proposing `proposedPath`: a name in a folder, or a bare
    // name to start in the user's documents. Absent when cancelled.
    virtual std::optional<SaveLocation> chooseSaveLocation(const QString& caption,
                                                           const QString& proposedPath,
                                                           const QStringList& nameFilters) = 0;
    // A modal folder panel starting in `startFolder`; absent when cancelled.
    virtual std::optional<QString> chooseFolder(const QString& message,
                                                const QString& startFolder) = 0;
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
