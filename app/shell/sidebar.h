#pragma once

#include "template/template.h"

#include <QWidget>

class QMenu;
class QToolButton;

namespace vellumark {

class AppActions;
class EpisodeListModel;
class SidebarList;
class TemplateListModel;
class TemplateStore;
class Workspace;

// The window's left column: the open episodes (their selection is the workspace's), the
// stored templates, and a bar with the add menu and the tip link.
class Sidebar : public QWidget {
    Q_OBJECT
public:
    Sidebar(Workspace& workspace, TemplateStore& store, AppActions& actions,
            QWidget* parent = nullptr);

    SidebarList* episodeList() const { return episodes_; }
    SidebarList* templateList() const { return templates_; }
    QToolButton* addButton() const { return addButton_; }
    QToolButton* tipLink() const { return tipLink_; }

    QMenu* episodeMenu(const QModelIndex& index);
    QMenu* templateMenu(const QModelIndex& index);

private:
    QWidget* makeBottomBar();
    void showSelection();
    void refreshEnabling();

    Workspace& workspace_;
    AppActions& actions_;
    EpisodeListModel* episodeModel_;
    TemplateListModel* templateModel_;
    SidebarList* episodes_;
    SidebarList* templates_;
    QToolButton* addButton_ = nullptr;
    QToolButton* tipLink_ = nullptr;
};

} // namespace vellumark
