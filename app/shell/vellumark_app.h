#pragma once

#include "shell/app_delegate.h"

#include <QObject>
#include <memory>

class QSessionManager;

namespace vellumark {

class AppActions;
class AppMenus;
class MainWindow;
class TemplateStore;
class Workspace;

// The program as a whole on the workspace and template store that main made: the one window
// with its menus, and the quit question on every way out (the window's close button, Quit,
// the desktop's log-out). A save that runs is never torn: quitting waits for it.
class VellumarkApp : public QObject {
    Q_OBJECT
public:
    VellumarkApp(Workspace& workspace, TemplateStore& store);
    ~VellumarkApp() override;

    MainWindow& window() const { return *window_; }
    AppMenus& menus() const { return *menus_; }
    AppActions& actions() const { return *actions_; }
    // Files from the system: the window comes to the front and takes them in.
    void openHandedOver(const QStringList& paths);

private:
    // Waiting for the saves to end before quitting: then ask as at any quit, or quit if they all
    // worked.
    enum class QuitWaiting { no, thenAsk, ifAllSaved };
    // Whether the window may close now; otherwise asks (once) and closes it when answered.
    bool mayQuit();
    void quitAnswered(AppDelegate::Termination answer);
    void quitIfWaiting();
    void commitData(QSessionManager& manager);

    Workspace& workspace_;
    AppDelegate delegate_;
    AppActions* actions_;
    std::unique_ptr<MainWindow> window_;
    AppMenus* menus_;
    bool quitApproved_ = false;
    QuitWaiting quitWaiting_ = QuitWaiting::no;
    bool askingToQuit_ = false;
    bool guardingClose_ = false; // inside mayQuit: a quick answer closes through its return
};

} // namespace vellumark
