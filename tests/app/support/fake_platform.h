#pragma once

// A scripted stand-in for the desktop: queued answers for the dialogs, a record of everything
// the model asked of it, and file work run on the main thread, at once or when the test says.
// A workspace is made on it (FakeDesktop below makes one for a test).

#include "model/workspace.h"
#include "platform/platform_services.h"

#include <QFile>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vellumark {

class FakePlatform : public PlatformServices {
public:
    struct Question {
        QString message;
        QString informativeText;
        QStringList buttons;
        std::vector<Choice::Role> roles;
    };
    struct OpenPanel {
        QString message;
        QStringList nameFilters;
    };
    struct SavePanel {
        QString caption;
        QString proposedName; // the proposed path as given
        QStringList nameFilters;
    };

    // Scripted answers, used in order. An unscripted question is a test failure (throws), an
    // unscripted panel is cancelled.
    std::deque<QString> answers;                      // button texts for ask()
    std::deque<QStringList> filesToOpen;              // for chooseFilesToOpen()
    std::deque<std::optional<QString>> saveLocations; // for chooseSaveLocation()
    std::deque<QString> chosenFilters;                // with saveLocations, while any are left
    std::deque<std::optional<QString>> folders;       // for chooseFolder()
    bool trashSucceeds = true;                        // false: moveToTrash fails
    bool reallyTrash = false;                         // true: QFile::moveToTrash, else remove
    // Asked before each progress report of file work: return false to press Cancel.
    std::function<bool(const FileWorkStep& step, uint64_t written, uint64_t total)> keepGoing;
    bool holdFileWork = false; // true: file work waits for releaseFileWork()
    // true: a question stays on screen until answerHeldQuestion(), as a person takes their time.
    bool holdQuestions = false;
    std::deque<std::function<void()>> heldAnswers;

    // What was asked.
    std::vector<Question> questions;
    std::vector<OpenPanel> openPanels;
    std::vector<SavePanel> savePanels;
    QStringList folderPanels; // the message of each
    QStringList recentDocuments;
    QStringList trashed;
    QStringList revealed;
    std::vector<QUrl> webAddresses;
    std::vector<FileWorkStep> fileWork; // each piece of work started
    struct Held {
        FileWorkStep step;
        FileWork work;
        QPointer<FileWorkReply> reply;
    };
    std::deque<Held> heldWork;
    std::mutex notesGuard;
    QStringList fileWorkNotes; // told by the work, from its thread

    // Each answers at once, as if the user had been quick (a question waits while
    // `holdQuestions` is set).
    void ask(const QObject*, const QString& message, const QString& informativeText,
             const std::vector<Choice>& choices, std::function<void(int)> answered) override {
        QStringList buttons;
        std::vector<Choice::Role> roles;
        for (const Choice& choice : choices) {
            buttons << choice.label;
            roles.push_back(choice.role);
        }
        questions.push_back({message, informativeText, buttons, roles});
        if (answers.empty())
            throw std::logic_error("unscripted question: " + message.toStdString());
        const QString answer = answers.front();
        answers.pop_front();
        const auto index = buttons.indexOf(answer);
        if (index < 0) throw std::logic_error("no button " + answer.toStdString());
        if (holdQuestions)
            heldAnswers.push_back([answered, index] { answered(static_cast<int>(index)); });
        else
            answered(static_cast<int>(index));
    }

    // Presses the scripted answer of the oldest question held; false when none is.
    bool answerHeldQuestion() {
        if (heldAnswers.empty()) return false;
        const auto answer = std::move(heldAnswers.front());
        heldAnswers.pop_front();
        answer();
        return true;
    }

    void chooseFolder(const QObject*, const QString& message, const QString&,
                      std::function<void(std::optional<QString>)> chosen) override {
        folderPanels << message;
        if (folders.empty()) return chosen(std::nullopt);
        auto folder = folders.front();
        folders.pop_front();
        chosen(folder);
    }

    void chooseFilesToOpen(const QObject*, const QString& message, const QStringList& nameFilters,
                           std::function<void(const QStringList&)> chosen) override {
        openPanels.push_back({message, nameFilters});
        if (filesToOpen.empty()) return chosen({});
        QStringList files = filesToOpen.front();
        filesToOpen.pop_front();
        chosen(files);
    }

    void chooseSaveLocation(const QObject*, const QString& caption, const QString& proposedPath,
                            const QStringList& nameFilters,
                            std::function<void(std::optional<SaveLocation>)> chosen) override {
        savePanels.push_back({caption, proposedPath, nameFilters});
        if (saveLocations.empty()) return chosen(std::nullopt);
        const std::optional<QString> path = saveLocations.front();
        saveLocations.pop_front();
        QString filter;
        if (!chosenFilters.empty()) {
            filter = chosenFilters.front();
            chosenFilters.pop_front();
        }
        if (!path) return chosen(std::nullopt);
        chosen(SaveLocation{*path, filter});
    }

    void noteRecentDocument(const QString& path) override { recentDocuments << path; }

    bool moveToTrash(const QString& path) override {
        if (!trashSucceeds) return false;
        const bool moved = reallyTrash ? QFile::moveToTrash(path) : QFile::remove(path);
        if (moved) trashed << path;
        return moved;
    }

    void revealInFileManager(const QString& path) override { revealed << path; }
    void openWebAddress(const QUrl& address) override { webAddresses.push_back(address); }

    // Work runs on the main thread when it is started, or, while `holdFileWork` is set, when
    // the test calls releaseFileWork(); either way its reply finishes from the event loop, as
    // the desktop's does.
    FileWorkReply* runFileWork(const FileWorkStep& step, FileWork work) override {
        fileWork.push_back(step);
        auto* reply = new FileWorkReply;
        heldWork.push_back({step, std::move(work), reply});
        if (!holdFileWork) releaseFileWork();
        return reply;
    }

    // Runs the oldest work held; false when none is.
    bool releaseFileWork() {
        if (heldWork.empty()) return false;
        Held next = std::move(heldWork.front());
        heldWork.pop_front();
        std::exception_ptr failure;
        try {
            next.work([this, step = next.step](uint64_t written, uint64_t total) {
                return !keepGoing || keepGoing(step, written, total);
            });
        } catch (...) {
            failure = std::current_exception();
        }
        if (next.reply) next.reply->finishLater(failure);
        return true;
    }

    void noteFileWork(const QString& sentence) override {
        const std::lock_guard lock(notesGuard);
        fileWorkNotes << sentence;
    }
};

// A fake desktop with a workspace of the test's own on it.
class FakeDesktop : public FakePlatform {
public:
    Workspace workspace{*this};
};

} // namespace vellumark
