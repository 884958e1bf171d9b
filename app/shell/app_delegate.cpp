#include "shell/app_delegate.h"

#include "model/file_intake.h"
#include "model/workspace.h"
#include "platform/platform_services.h"

#include <QTimer>
#include <algorithm>

namespace vellumark {

void AppDelegate::openFiles(const QStringList& paths) {
    QTimer::singleShot(0, &workspace_, [this, paths] {
        takeInFiles(workspace_, store_, paths, TemplateFailures::report);
    });
}

bool AppDelegate::hasUnsavedChanges() const {
    const auto& episodes = workspace_.episodes();
    return std::any_of(episodes.begin(), episodes.end(),
                       [](const auto& episode) { return episode->isDirty(); });
}

AppDelegate::Termination AppDelegate::shouldTerminate() {
    if (!hasUnsavedChanges()) return Termination::now;
    enum { saveAll, cancel, discard };
    const int answer = workspace_.platform().ask(
        QObject::tr("You have unsaved changes."), QObject::tr("Save them before quitting?"),
        {{QObject::tr("Save All"), Choice::Role::accept},
         {QObject::tr("Cancel"), Choice::Role::reject},
         {QObject::tr("Discard"), Choice::Role::destructive}});
    switch (answer) {
    case saveAll:
        // A failed or cancelled save keeps the program open, its alert on screen.
        workspace_.saveAll();
        return Termination::afterSaving;
    case discard:
        return Termination::now;
    default:
        return Termination::cancelled;
    }
}

} // namespace vellumark
