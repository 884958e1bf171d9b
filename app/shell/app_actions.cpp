/*
 * Makes the program's actions once and connects each to the workspace, the store or a signal for
 * the window. The actions carry no target of their own: when one is triggered, its slot looks up
 * the episode in context or the remembered template, so a menu has to set that context before its
 * command runs. A menu hides before it triggers the chosen action, which is why both the episode
 * context and a menu's special wording are undone by zero timers, after the command. Enabling is
 * worked out again when the selection, the episode context or the list of templates changes.
 */
#include "shell/app_actions.h"

#include "model/episode_commands.h"
#include "model/links.h"
#include "model/template_store.h"
#include "model/workspace.h"
#include "platform/platform_services.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTimer>

namespace vellumark {

namespace {

// The desktop's own Quit keys; Ctrl+Q where the platform names none.
QKeySequence quitKeys() {
    return QKeySequence::keyBindings(QKeySequence::Quit)
        .value(0, QKeySequence(Qt::CTRL | Qt::Key_Q));
}

} // namespace

// The action pointers are const, so they have to be set in this list; make() can already parent
// them to this object because the QObject base is built first.
AppActions::AppActions(Workspace& workspace, TemplateStore& store, QObject* parent)
    : QObject(parent), open(make(tr("Open…"), QKeySequence(Qt::CTRL | Qt::Key_O))),
      save(make(tr("Save"), QKeySequence(Qt::CTRL | Qt::Key_S))),
      saveAll(make(tr("Save All"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S))),
      revert(make(tr("Revert to Saved"))),
      close(make(tr("Close File"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W))),
      reveal(make(tr("Show in File Manager"))), quit(make(tr("Quit"), quitKeys())),
      newTemplate(make(tr("New Template…"))), saveAsTemplate(make(tr("Save Episode as Template…"))),
      importTemplates(make(tr("Import Templates…"))), applyTemplate(make(tr("Apply to Episode"))),
      editTemplate(make(tr("Edit…"))), exportTemplate(make(tr("Export…"))),
      deleteTemplate(make(tr("Delete"))), leaveTip(make(tr("Leave a Tip…"))),
      about(make(tr("About Vellumark"))), workspace_(workspace), store_(store) {
    // On macOS the roles move these two into the application menu, whatever their translated text.
    quit->setMenuRole(QAction::QuitRole);
    about->setMenuRole(QAction::AboutRole);
    leaveTip->setVisible(!Links::tip().isEmpty()); // no page yet: no command

    connect(open, &QAction::triggered, &workspace, &Workspace::showOpenPanel);
    connect(save, &QAction::triggered, this, [this] {
        // The episode is looked up when the command runs, not when it is connected, and the shared
        // pointer keeps it alive during the call.
        if (auto episode = episodeInContext()) workspace_.save(episode);
    });
    connect(saveAll, &QAction::triggered, &workspace, &Workspace::saveAll);
    connect(revert, &QAction::triggered, this, [this] {
        if (auto episode = episodeInContext()) episode->revert();
    });
    connect(close, &QAction::triggered, this, [this] {
        if (auto episode = episodeInContext()) workspace_.close(episode);
    });
    connect(reveal, &QAction::triggered, this, [this] {
        if (auto episode = episodeInContext())
            workspace_.platform().revealInFileManager(episode->url());
    });
    connect(quit, &QAction::triggered, this, &AppActions::quitRequested);
    connect(about, &QAction::triggered, this, &AppActions::aboutRequested);
    connect(leaveTip, &QAction::triggered, this,
            [this] { workspace_.platform().openWebAddress(Links::tip()); });

    connect(newTemplate, &QAction::triggered, this, &AppActions::newTemplateRequested);
    connect(saveAsTemplate, &QAction::triggered, this, &AppActions::templateFromEpisodeRequested);
    connect(importTemplates, &QAction::triggered, &store, &TemplateStore::importFiles);
    // A template is applied to the selected episode, whichever row a menu was opened on.
    connect(applyTemplate, &QAction::triggered, this, [this] {
        // The function is called with its namespace because the action member of the same name
        // hides it here.
        if (auto episode = workspace_.selected(); episode && contextTemplate_)
            vellumark::applyTemplate(*episode, *contextTemplate_);
    });
    connect(editTemplate, &QAction::triggered, this, [this] {
        // Empty until the first template menu or triggerForTemplate() call; before that the three
        // commands do nothing.
        if (contextTemplate_) emit editTemplateRequested(*contextTemplate_);
    });
    connect(exportTemplate, &QAction::triggered, this, [this] {
        if (contextTemplate_) store_.exportTemplate(*contextTemplate_);
    });
    connect(deleteTemplate, &QAction::triggered, this, [this] {
        if (contextTemplate_) store_.deleteTemplate(*contextTemplate_);
    });

    connect(&store, &TemplateStore::templatesChanged, this, &AppActions::remakeApplyListed);
    connect(&workspace, &Workspace::selectionChanged, this, &AppActions::refreshEnabling);
    // The signal only tells of later changes, so the templates already in the store are listed
    // here, which also sets the first enabled states.
    remakeApplyListed();
}

QAction* AppActions::make(const QString& text, const QKeySequence& keys) {
    auto* action = new QAction(text, this);
    action->setShortcut(keys);
    return action;
}

void AppActions::remakeApplyListed() {
    // Deleting an action takes it out of the menus showing it and frees its keys; a leftover on
    // Ctrl+Alt+1 would make that shortcut ambiguous.
    qDeleteAll(applyListed_);
    applyListed_.clear();
    const auto& templates = store_.templates();
    const int listed = std::min(int(templates.size()), shortcutTemplates);
    for (int i = 0; i < listed; ++i) {
        const Template& made = templates[std::size_t(i)];
        // With 12 templates i runs from 0 to 8, so the keys stay within Key_1 to Key_9, whose
        // codes are consecutive; the third template, i = 2, gets Ctrl+Alt+3.
        QAction* item = make(tr("Apply “%1”").arg(QString::fromStdString(made.name)),
                             QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_1 + i)));
        // A copy: the store's list is replaced on every reload.
        connect(item, &QAction::triggered, this,
                [this, made] { triggerForTemplate(applyTemplate, made); });
        applyListed_ << item;
    }
    // New actions start out enabled, so their state is set before listeners put them in menus.
    refreshEnabling();
    emit applyListedChanged();
}

std::shared_ptr<Episode> AppActions::episodeInContext() const {
    // Inside a context an episode that is gone gives null, not the selected one: a command from
    // its row must not fall on another episode.
    return inEpisodeContext_ ? contextEpisode_.lock() : workspace_.selected();
}

void AppActions::refreshEnabling() {
    // File commands follow the context, template commands the selection. With a menu open on a row
    // while nothing is selected, Save is enabled and "Apply to Episode" is not.
    const bool episode = episodeInContext() != nullptr;
    for (QAction* action : {save, revert, close, reveal}) action->setEnabled(episode);
    const bool selected = workspace_.selected() != nullptr;
    saveAsTemplate->setEnabled(selected);
    applyTemplate->setEnabled(selected);
    for (QAction* action : applyListed_) action->setEnabled(selected);
}

QMenu* AppActions::episodeMenu(const std::shared_ptr<Episode>& episode, QWidget* parent) {
    // Held weakly, so an open menu does not keep a closed episode alive.
    contextEpisode_ = episode;
    inEpisodeContext_ = true;
    refreshEnabling();
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("episodeMenu"));
    menu->addActions({save, reveal});
    menu->addSeparator();
    // The row's menu says "Close" where the File menu, about the selection, says "Close File".
    addWorded(menu, close, tr("Close"));
    // Has to follow addWorded(), which reads the action's present text as the one to go back to.
    close->setText(tr("Close")); // a row's menu is shown as soon as it is made
    leaveContextLater(menu);
    return menu;
}

// Nothing here ends the context: the template stays remembered after the menu closes, until
// another menu or triggerForTemplate() replaces it.
QMenu* AppActions::templateMenu(const Template& made, QWidget* parent) {
    contextTemplate_ = made; // a copy: the list may be reloaded while the menu is up
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("templateMenu"));
    menu->addActions({applyTemplate, editTemplate, exportTemplate});
    menu->addSeparator();
    menu->addAction(deleteTemplate);
    return menu;
}

void AppActions::triggerForTemplate(QAction* action, const Template& made) {
    contextTemplate_ = made;
    // trigger() runs the connected slots before it returns, so they find the template set just
    // above.
    if (action->isEnabled()) action->trigger();
}

void AppActions::addWorded(QMenu* menu, QAction* action, const QString& text) {
    menu->addAction(action);
    const QString own = action->text();
    // The action is shared, so the wording changes wherever it is shown, for as long as this menu
    // is up.
    connect(menu, &QMenu::aboutToShow, action, [action, text] { action->setText(text); });
    // Back to its own words once the chosen action has run (a menu hides before it runs it).
    const auto restore = [action, own] {
        QTimer::singleShot(0, action, [action, own] { action->setText(own); });
    };
    connect(menu, &QMenu::aboutToHide, action, restore);
    // Covers a menu deleted without hiding; after a normal hide it merely sets the same text
    // again.
    connect(menu, &QObject::destroyed, action, restore);
}

void AppActions::leaveContextLater(QMenu* menu) {
    // A menu hides before it runs the chosen action: leave the context once that has run.
    contextMenu_ = menu;
    const auto leave = [this, menu] {
        QTimer::singleShot(0, this, [this, menu, alive = QPointer<QMenu>(menu)] {
            // By now the menu may be deleted, so its address is only compared and the call goes
            // through the guarded pointer. If a newer row menu has taken over the context, or this
            // one is up again, the context must stay.
            if (contextMenu_ != menu || (alive && alive->isVisible())) return;
            contextMenu_ = nullptr;
            inEpisodeContext_ = false;
            contextEpisode_.reset();
            refreshEnabling();
        });
    };
    connect(menu, &QMenu::aboutToHide, this, leave);
    // When both signals arrive, the second timer finds contextMenu_ already null and changes
    // nothing.
    connect(menu, &QObject::destroyed, this, leave);
}

} // namespace vellumark
