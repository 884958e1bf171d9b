#pragma once

#include <QObject>
#include <memory>

class QSessionManager;

namespace vellumark {

class AppMenus;
class DesktopPlatform;
class MainWindow;
class PlatformServices;

// The program as a whole: the shared workspace and template store, the desktop's services,
// the one window with its menus, and the quit question on every way out (the window's close
// button, Quit, the desktop's log-out). A save that runs is never torn: quitting waits for it.
class VellumarkApp : public QObject {
    Q_OBJECT
public:
    // `platform` replaces the desktop's services (tests); null uses the real ones.
    explicit VellumarkApp(PlatformServices* platform = nullptr);
    ~VellumarkApp() override;

    MainWindow& window() const { return *window_; }
    AppMenus& menus() const { return *menus_; }
    // Files from the system: the window comes to the front and takes them in.
    void openHandedOver(const QStringList& paths);

private:
    // Waiting for the saves to end before quitting: then ask as at any quit, or quit if they all
    // worked.
    enum class QuitWaiting { no, thenAsk, ifAllSaved };
    bool mayQuit();
    void quitIfWaiting();
    void commitData(QSessionManager& manager);

    std::unique_ptr<DesktopPlatform> desktop_;
    std::unique_ptr<MainWindow> window_;
    AppMenus* menus_;
    bool quitApproved_ = false;
    QuitWaiting quitWaiting_ = QuitWaiting::no;
};

} // namespace vellumark
