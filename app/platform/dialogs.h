#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QObject;

namespace vellumark {

// A button of a question: its label and what pressing it means. The desktop places buttons by
// their roles, in its own order; Escape and closing the question press the `reject` one.
struct Choice {
    enum class Role { accept, destructive, reject };
    QString label;
    Role role = Role::accept;
};

// The desktop's dialogs: questions and file panels. Each is modal to the window but returns at
// once, without an event loop of its own; the answer comes later, from the event loop, to a
// function that runs only while `receiver` lives (a question about an editor that has gone
// since is dropped). The program uses Qt's; tests script a fake that answers at once and records
// what was asked.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    // A question; the first `accept` choice is the default. `answered` gets the index of the
    // choice pressed.
    virtual void ask(const QObject* receiver, const QString& message,
                     const QString& informativeText, const std::vector<Choice>& choices,
                     std::function<void(int)> answered) = 0;
    // An open panel with multiple selection; `nameFilters` as QFileDialog takes them. `chosen`
    // gets the chosen paths, none when cancelled.
    virtual void chooseFilesToOpen(const QObject* receiver, const QString& message,
                                   const QStringList& nameFilters,
                                   std::function<void(const QStringList&)> chosen) = 0;
    // Where a save panel put the file, and the filter the user left chosen in it.
    struct SaveLocation {
        QString path;
        QString chosenFilter; // one of the panel's filters, or empty when it did not say
    };
    // A save panel titled `caption` proposing `proposedPath`: a name in a folder, or a bare name
    // to start in the user's documents. `chosen` gets nothing when cancelled.
    virtual void chooseSaveLocation(const QObject* receiver, const QString& caption,
                                    const QString& proposedPath, const QStringList& nameFilters,
                                    std::function<void(std::optional<SaveLocation>)> chosen) = 0;
    // A folder panel starting in `startFolder`; `chosen` gets nothing when cancelled.
    virtual void chooseFolder(const QObject* receiver, const QString& message,
                              const QString& startFolder,
                              std::function<void(std::optional<QString>)> chosen) = 0;
};

} // namespace vellumark
