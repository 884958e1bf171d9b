#include "shell/app_delegate.h"

#include "model/file_intake.h"
#include "model/workspace.h"
#include "platform/platform_services.h"

#include <QTimer>
#include <algorithm>

namespace vellumark {

void AppDelegate::openFiles(const QStringList& paths) {
    QTimer::singleShot(0, &Workspace::shared(),
                       [paths] { takeInFiles(paths, TemplateFailures::report); });
}

bool AppDelegate::hasUnsavedChanges() {
    const auto& episodes = Workspace::shared().episodes();
    return std::any_of(episodes.begin(), episodes.end(),
                       [](const auto& episode) { return episode->isDirty(); });
}

AppDelegate::Termination AppDelegate::shouldTerminate() {
    if (!hasUnsavedChanges()) return Termination::now;
    Workspace& workspace = Workspace::shared();
    enum { saveAll, cancel, discard };
    const int answer = workspace.platform().ask(
        QObject::tr("You have unsaved changes."), QObject::tr("Save them before quitting?"),
        {QObject::tr("Save All"), QObject::tr("Cancel"), QObject::tr("Discard")});
    switch (answer) {
    case saveAll:
        // A failed or cancelled save keeps the program open, its alert on screen.
        workspace.saveAll();
        return Termination::afterSaving;
    case discard:
        return Termination::now;
    default:
        return Termination::cancelled;
    }
}

} // namespace vellumark
