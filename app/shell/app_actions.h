#pragma once

#include "template/template.h"

#include <QKeySequence>
#include <QObject>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QWidget;

namespace vellumark {

class Episode;
class TemplateStore;
class Workspace;

// Every command of the program, made once, each with its text, keys and enabling rule. The
// menu bar, the sidebar's add menu and the rows' context menus all show these same actions.
//
// Episode commands act on the episode in context: the row a context menu was opened for,
// while that menu is up, else the selected episode. Template commands act on the template in
// context: the row of a context menu or the row the keyboard or a click acted on.
class AppActions : public QObject {
    Q_OBJECT
public:
    AppActions(Workspace& workspace, TemplateStore& store, QObject* parent = nullptr);

    QAction* const open;
    QAction* const save;
    QAction* const saveAll;
    QAction* const revert;
    QAction* const close;
    QAction* const reveal;
    QAction* const quit;
    QAction* const newTemplate;
    QAction* const saveAsTemplate;
    QAction* const importTemplates;
    QAction* const applyTemplate;
    QAction* const editTemplate;
    QAction* const exportTemplate;
    QAction* const deleteTemplate;
    QAction* const leaveTip;
    QAction* const about;

    // "Apply “name”" for each of the first `shortcutTemplates` templates, on Ctrl+Alt+1 … 9;
    // remade when the store changes.
    static constexpr int shortcutTemplates = 9;
    const QList<QAction*>& applyListed() const { return applyListed_; }

    // The context menu of an episode's row and of a template's row, owned by `parent`. The
    // row is the context of the commands until the menu is hidden or deleted.
    QMenu* episodeMenu(const std::shared_ptr<Episode>& episode, QWidget* parent);
    QMenu* templateMenu(const Template& made, QWidget* parent);
    // Runs `action` on `made` (a row's button or the keyboard).
    void triggerForTemplate(QAction* action, const Template& made);
    // Adds `action` to `menu` under the menu's own wording (the add button's "Open Episodes…"
    // for "Open…"): the action carries `text` while the menu is up.
    static void addWorded(QMenu* menu, QAction* action, const QString& text);

    std::shared_ptr<Episode> episodeInContext() const;

signals:
    // Asks the window: the template editor (on a fresh template, on the selected episode's
    // tags, on a stored one), the about box, quitting.
    void newTemplateRequested();
    void templateFromEpisodeRequested();
    void editTemplateRequested(const Template& made);
    void aboutRequested();
    void quitRequested();
    void applyListedChanged();

private:
    QAction* make(const QString& text, const QKeySequence& keys = {});
    void remakeApplyListed();
    void refreshEnabling();
    void leaveContextLater(QMenu* menu);

    Workspace& workspace_;
    TemplateStore& store_;
    QList<QAction*> applyListed_;
    std::weak_ptr<Episode> contextEpisode_;
    bool inEpisodeContext_ = false;
    const QMenu* contextMenu_ = nullptr; // the menu that set the episode context
    std::optional<Template> contextTemplate_;
};

} // namespace vellumark
