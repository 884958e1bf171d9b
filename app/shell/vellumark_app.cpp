#include "shell/vellumark_app.h"

#include "shell/app_actions.h"
#include "shell/app_menus.h"
#include "shell/main_window.h"

#include <QGuiApplication>
#include <QSessionManager>

namespace vellumark {

VellumarkApp::VellumarkApp(Workspace& workspace, TemplateStore& store)
    : delegate_(workspace, store), actions_(new AppActions(workspace, store, this)),
      window_(std::make_unique<MainWindow>(workspace, store, *actions_)),
      menus_(new AppMenus(*window_, *actions_)) {
    window_->setCloseGuard([this] {
        if (quitApproved_) return true;
        quitApproved_ = delegate_.shouldTerminate();
        return quitApproved_;
    });
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, &VellumarkApp::commitData);
}

VellumarkApp::~VellumarkApp() = default;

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
    quitApproved_ = delegate_.shouldTerminate();
    manager.release();
    if (!quitApproved_) manager.cancel();
}

} // namespace vellumark
