#include "shell/vellumark_app.h"

#include "model/workspace.h"
#include "shell/app_actions.h"
#include "shell/app_menus.h"
#include "shell/main_window.h"
#include "shell/opening_progress.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <utility>

namespace vellumark {

VellumarkApp::VellumarkApp(Workspace& workspace, TemplateStore& store)
    : workspace_(workspace), delegate_(workspace, store),
      actions_(new AppActions(workspace, store, this)),
      window_(std::make_unique<MainWindow>(workspace, store, *actions_)),
      menus_(new AppMenus(*window_, *actions_)) {
    new OpeningProgress(workspace, window_.get());
    window_->setCloseGuard([this] { return mayQuit(); });
    connect(&workspace, &Workspace::saveFinished, this, &VellumarkApp::quitIfWaiting);
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, &VellumarkApp::commitData);
}

VellumarkApp::~VellumarkApp() = default;

bool VellumarkApp::mayQuit() {
    if (quitApproved_) return true;
    if (workspace_.isSaving()) {
        // Its progress shows meanwhile; the question comes after, if there is still one.
        if (quitWaiting_ == QuitWaiting::no) quitWaiting_ = QuitWaiting::thenAsk;
        return false;
    }
    if (askingToQuit_) return false; // the question is on screen
    askingToQuit_ = true;
    guardingClose_ = true;
    delegate_.askToTerminate(this,
                             [this](AppDelegate::Termination answer) { quitAnswered(answer); });
    guardingClose_ = false;
    return quitApproved_; // decided already when there was nothing to ask
}

void VellumarkApp::quitAnswered(AppDelegate::Termination answer) {
    askingToQuit_ = false;
    switch (answer) {
    case AppDelegate::Termination::now:
        quitApproved_ = true;
        // Answered later than the close that asked: close again.
        if (!guardingClose_) window_->close();
        return;
    case AppDelegate::Termination::afterSaving:
        quitWaiting_ = QuitWaiting::ifAllSaved;
        quitIfWaiting(); // nothing may have been left to save
        return;
    case AppDelegate::Termination::cancelled:
        return;
    }
}

void VellumarkApp::quitIfWaiting() {
    if (quitWaiting_ == QuitWaiting::no || workspace_.isSaving()) return;
    const QuitWaiting waiting = std::exchange(quitWaiting_, QuitWaiting::no);
    if (waiting == QuitWaiting::ifAllSaved) {
        if (delegate_.hasUnsavedChanges()) return; // its alert says why
        quitApproved_ = true;
    }
    window_->close();
}

void VellumarkApp::openHandedOver(const QStringList& paths) {
    window_->show();
    window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_->raise();
    window_->activateWindow();
    delegate_.openFiles(paths);
}

void VellumarkApp::commitData(QSessionManager& manager) {
    // The desktop is logging out: ask now, while asking is still allowed.
    if (quitApproved_ || !manager.allowsInteraction()) return;
    const bool approved = mayQuit();
    manager.release();
    // Neither the question nor saves still to run can hold the log-out without nesting the event
    // loop: it is called off, and the program quits by itself once answered and saved.
    if (!approved) manager.cancel();
}

} // namespace vellumark
