#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vellumark {

// A button of a question: its label and what pressing it means. The desktop places buttons by
// their roles, in its own order; Escape and closing the question press the `reject` one.
struct Choice {
    enum class Role { accept, destructive, reject };
    QString label;
    Role role = Role::accept;
};

// The desktop's dialogs: questions and file panels, all modal. The program uses Qt's; tests
// script a fake that records what was asked.
class Dialogs {
public:
    virtual ~Dialogs() = default;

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
};

} // namespace vellumark
