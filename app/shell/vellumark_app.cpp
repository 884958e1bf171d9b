#include "shell/vellumark_app.h"

#include "model/template_store.h"
#include "model/workspace.h"
#include "platform/desktop_platform.h"
#include "shell/app_delegate.h"
#include "shell/app_menus.h"
#include "shell/main_window.h"

#include <QGuiApplication>
#include <QSessionManager>

namespace vellumark {

VellumarkApp::VellumarkApp(PlatformServices* platform) {
    if (!platform) {
        desktop_ = std::make_unique<DesktopPlatform>();
        platform = desktop_.get();
    }
    Workspace& workspace = Workspace::shared();
    workspace.setPlatform(platform);
    window_ = std::make_unique<MainWindow>(workspace, TemplateStore::shared());
    if (desktop_) desktop_->setWindow(window_.get());
    menus_ = new AppMenus(*window_, workspace, TemplateStore::shared());
    window_->setCloseGuard([this] {
        if (quitApproved_) return true;
        quitApproved_ = AppDelegate::shouldTerminate();
        return quitApproved_;
    });
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, &VellumarkApp::commitData);
}

VellumarkApp::~VellumarkApp() {
    window_.reset();
    Workspace::shared().setPlatform(nullptr);
}

void VellumarkApp::openHandedOver(const QStringList& paths) {
    window_->show();
    window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window_->raise();
    window_->activateWindow();
    AppDelegate::openFiles(paths);
}

void VellumarkApp::commitData(QSessionManager& manager) {
    // The desktop is logging out: ask now, while asking is still allowed.
    if (quitApproved_ || !manager.allowsInteraction()) return;
    quitApproved_ = AppDelegate::shouldTerminate();
    manager.release();
    if (!quitApproved_) manager.cancel();
}

} // namespace vellumark
