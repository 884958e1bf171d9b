/*
 * Fills the menu bar with the shared actions: File and Help once, Template again whenever
 * AppActions has deleted and remade its apply items.
 */
#include "shell/app_menus.h"

#include "shell/app_actions.h"
#include "shell/main_window.h"

#include <QMenuBar>

namespace vellumark {

AppMenus::AppMenus(MainWindow& window, AppActions& actions)
    : QObject(&window), actions_(actions), file_(window.menuBar()->addMenu(tr("&File"))),
      template_(window.menuBar()->addMenu(tr("&Template"))),
      help_(window.menuBar()->addMenu(tr("&Help"))) {
    file_->setObjectName("fileMenu");
    template_->setObjectName("templateMenu");
    help_->setObjectName("helpMenu");

    file_->addAction(actions.open);
    file_->addSeparator();
    file_->addActions({actions.save, actions.saveAll, actions.revert});
    file_->addSeparator();
    file_->addAction(actions.close);
    file_->addSeparator();
    file_->addAction(actions.quit);

    help_->addActions({actions.leaveTip, actions.about});

    // The first applyListedChanged was emitted while AppActions was being constructed, before
    // anything here could listen, so the first fill is made directly.
    rebuildTemplateMenu();
    connect(&actions, &AppActions::applyListedChanged, this, &AppMenus::rebuildTemplateMenu);
}

void AppMenus::rebuildTemplateMenu() {
    // This deletes only what the menu itself owns, such as the old separator; the shared actions
    // belong to AppActions and live on.
    template_->clear();
    template_->addActions(actions_.applyListed());
    if (!actions_.applyListed().isEmpty()) template_->addSeparator();
    template_->addActions(
        {actions_.saveAsTemplate, actions_.newTemplate, actions_.importTemplates});
}

} // namespace vellumark
