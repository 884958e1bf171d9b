#pragma once

#include <QObject>

class QMenu;

namespace vellumark {

class AppActions;
class MainWindow;

// The menu bar: File, Template (its apply items follow the store) and Help, all made of the
// program's one set of actions.
class AppMenus : public QObject {
    Q_OBJECT
public:
    AppMenus(MainWindow& window, AppActions& actions);

    QMenu* fileMenu() const { return file_; }
    QMenu* templateMenu() const { return template_; }
    QMenu* helpMenu() const { return help_; }

private:
    void rebuildTemplateMenu();

    AppActions& actions_;
    QMenu* file_;
    QMenu* template_;
    QMenu* help_;
};

} // namespace vellumark
