#pragma once

#include <QStringList>
#include <functional>

class QObject;

namespace vellumark {

class TemplateStore;
class Workspace;

// What the desktop asks of the program as a whole: files handed over at launch or by a later
// launch, and whether it may quit.
class AppDelegate {
public:
    AppDelegate(Workspace& workspace, TemplateStore& store)
        : workspace_(workspace), store_(store) {}
    // Returns at once; the files are taken in (templates first) from the event loop.
    void openFiles(const QStringList& paths);
    enum class Termination { now, afterSaving, cancelled };
    // The unsaved-changes question, when there are any: `decided` is told to quit now, once the
    // saves it started have all worked, or not. It runs only while `receiver` lives.
    void askToTerminate(const QObject* receiver, std::function<void(Termination)> decided);
    bool hasUnsavedChanges() const;

private:
    Workspace& workspace_;
    TemplateStore& store_;
};

} // namespace vellumark
