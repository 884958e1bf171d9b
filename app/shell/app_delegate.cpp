/*
 * Hands files from the desktop to the intake and settles whether the program may quit. Neither
 * request waits for its result: openFiles() queues its work in the event loop, and
 * askToTerminate() reports through its callback. With nothing unsaved that callback runs before
 * askToTerminate() returns, so callers must be ready for it at once.
 */
#include "shell/app_delegate.h"

#include "model/file_intake.h"
#include "model/workspace.h"
#include "platform/platform_services.h"

#include <QTimer>
#include <algorithm>

namespace vellumark {

void AppDelegate::openFiles(const QStringList& paths) {
    // The workspace is the timer's context object: if it is destroyed first, the queued call is
    // dropped.
    QTimer::singleShot(0, &workspace_, [this, paths] {
        takeInFiles(workspace_, store_, paths, TemplateFailures::report);
    });
}

bool AppDelegate::hasUnsavedChanges() const {
    const auto& episodes = workspace_.episodes();
    return std::any_of(episodes.begin(), episodes.end(),
                       [](const auto& episode) { return episode->isDirty(); });
}

void AppDelegate::askToTerminate(const QObject* receiver,
                                 std::function<void(Termination)> decided) {
    if (!hasUnsavedChanges()) return decided(Termination::now);
    // These values, 0 to 2, are the positions of the choices listed below; both orders must change
    // together.
    enum { saveAll, cancel, discard };
    workspace_.platform().ask(receiver, QObject::tr("You have unsaved changes."),
                              QObject::tr("Save them before quitting?"),
                              {{QObject::tr("Save All"), Choice::Role::accept},
                               {QObject::tr("Cancel"), Choice::Role::reject},
                               {QObject::tr("Discard"), Choice::Role::destructive}},
                              [this, decided = std::move(decided)](int answer) {
                                  switch (answer) {
                                  case saveAll:
                                      // A failed or cancelled save keeps the program open, its
                                      // alert on screen.
                                      workspace_.saveAll();
                                      // The outcome of the saves is not known from this value; the
                                      // receiver has to wait for them before quitting.
                                      return decided(Termination::afterSaving);
                                  case discard:
                                      return decided(Termination::now);
                                  // Cancel, like an answer outside the list, keeps the program
                                  // open.
                                  default:
                                      return decided(Termination::cancelled);
                                  }
                              });
}

} // namespace vellumark
