#pragma once

#include <QObject>

class QAction;
class QMenu;

namespace vellumark {

class MainWindow;
class TemplateStore;
class Workspace;

// The menu bar: File, Template (rebuilt from the store on every change) and Help. Commands
// that need a selected episode are enabled only while there is one.
class AppMenus : public QObject {
    Q_OBJECT
public:
    AppMenus(MainWindow& window, Workspace& workspace, TemplateStore& store);

    QMenu* fileMenu() const { return file_; }
    QMenu* templateMenu() const { return template_; }
    QMenu* helpMenu() const { return help_; }
    // Apply items: at most the first nine templates, on Ctrl+Alt+1 … Ctrl+Alt+9.
    static constexpr int shortcutTemplates = 9;

private:
    void buildFileMenu();
    void rebuildTemplateMenu();
    void buildHelpMenu();
    void refreshEnabling();
    void showAbout();

    MainWindow& window_;
    Workspace& workspace_;
    TemplateStore& store_;
    QMenu* file_;
    QMenu* template_;
    QMenu* help_;
    QList<QAction*> needSelection_;
};

} // namespace vellumark
