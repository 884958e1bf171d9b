#pragma once

#include "template/template.h"

#include <QMainWindow>
#include <QUuid>
#include <optional>

class QSplitter;
class QStackedLayout;

namespace vellumark {

class AlertPresenter;
class AppActions;
class DropHighlight;
class EmptyState;
class Sidebar;
class TemplateStore;
class Workspace;

// The one window: the sidebar beside the selected episode's detail (or the empty state). It
// takes dropped files, shows the alert and hosts the template editor.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Workspace& workspace, TemplateStore& store, AppActions& actions,
               QWidget* parent = nullptr);

    Sidebar* sidebar() const { return sidebar_; }
    EmptyState* emptyState() const { return emptyState_; }
    // The detail on screen: the selected episode's editor is put in a turn or two after the
    // selection changes, once it is built.
    QWidget* detail() const { return detail_; }
    QSplitter* splitter() const { return splitter_; }
    AlertPresenter* alerts() const { return alerts_; }
    bool dropHighlighted() const;

    // The template in the editor, present while the editor is open.
    const std::optional<Template>& editing() const { return editing_; }
    // Opens the editor on `start`; saving stores the result, a failure goes to the alert.
    void editTemplate(const Template& start);
    void newTemplate();
    void newTemplateFromEpisode();
    void showAbout();

    // Asked before the window closes; false keeps it open.
    void setCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void showDetail();
    std::optional<QUuid> shownEpisode() const;
    void buildDetail();
    void putDetail(QWidget* detail);

    Workspace& workspace_;
    TemplateStore& store_;
    QSplitter* splitter_;
    Sidebar* sidebar_;
    QStackedLayout* detailStack_;
    EmptyState* emptyState_;
    QWidget* detail_ = nullptr;
    std::optional<QUuid> detailWanted_; // the selected episode, whose detail is shown or coming
    bool detailQueued_ = false;
    DropHighlight* dropHighlight_;
    AlertPresenter* alerts_;
    std::optional<Template> editing_;
    std::function<bool()> closeGuard_;
};

} // namespace vellumark
