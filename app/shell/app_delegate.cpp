#include "shell/app_delegate.h"

#include "model/file_intake.h"
#include "model/workspace.h"
#include "platform/platform_services.h"

#include <QTimer>
#include <algorithm>

namespace vellumark {

bool AppDelegate::anyDirty() const {
    const auto& episodes = workspace_.episodes();
    return std::any_of(episodes.begin(), episodes.end(),
                       [](const auto& episode) { return episode->isDirty(); });
}

void AppDelegate::openFiles(const QStringList& paths) {
    QTimer::singleShot(0, &workspace_, [this, paths] {
        takeInFiles(workspace_, store_, paths, TemplateFailures::report);
    });
}

bool AppDelegate::shouldTerminate() {
    if (!anyDirty()) return true;
    enum { saveAll, cancel, discard };
    const int answer = workspace_.platform().ask(
        QObject::tr("You have unsaved changes."), QObject::tr("Save them before quitting?"),
        {{QObject::tr("Save All"), Choice::Role::accept},
         {QObject::tr("Cancel"), Choice::Role::reject},
         {QObject::tr("Discard"), Choice::Role::destructive}});
    switch (answer) {
    case saveAll:
        workspace_.saveAll();
        return !anyDirty(); // a failed save keeps the program open, its alert on screen
    case discard:
        return true;
    default:
        return false;
    }
}

} // namespace vellumark
