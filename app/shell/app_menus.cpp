#include "shell/app_menus.h"

#include "model/episode_commands.h"
#include "model/links.h"
#include "model/template_store.h"
#include "model/workspace.h"
#include "shell/main_window.h"
#include "widgets/desktop_look.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>

namespace vellumark {

AppMenus::AppMenus(MainWindow& window, Workspace& workspace, TemplateStore& store)
    : QObject(&window), window_(window), workspace_(workspace), store_(store),
      file_(window.menuBar()->addMenu(tr("&File"))),
      template_(window.menuBar()->addMenu(tr("&Template"))),
      help_(window.menuBar()->addMenu(tr("&Help"))) {
    file_->setObjectName("fileMenu");
    template_->setObjectName("templateMenu");
    help_->setObjectName("helpMenu");
    buildFileMenu();
    rebuildTemplateMenu();
    buildHelpMenu();
    connect(&store, &TemplateStore::templatesChanged, this, &AppMenus::rebuildTemplateMenu);
    connect(&workspace, &Workspace::selectionChanged, this, &AppMenus::refreshEnabling);
    refreshEnabling();
}

void AppMenus::buildFileMenu() {
    auto add = [this](const QString& label, const QKeySequence& keys, auto action) {
        QAction* item = file_->addAction(label);
        item->setShortcut(keys);
        connect(item, &QAction::triggered, this, action);
        return item;
    };
    add(tr("Open…"), QKeySequence(Qt::CTRL | Qt::Key_O), [this] { workspace_.showOpenPanel(); });
    file_->addSeparator();
    needSelection_ << add(tr("Save"), QKeySequence(Qt::CTRL | Qt::Key_S),
                          [this] { workspace_.save(workspace_.selected()); });
    add(tr("Save All"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S),
        [this] { workspace_.saveAll(); });
    needSelection_ << add(tr("Revert to Saved"), QKeySequence(),
                          [this] { revertSelected(workspace_); });
    file_->addSeparator();
    needSelection_ << add(tr("Close File"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), [this] {
        if (auto episode = workspace_.selected()) workspace_.close(episode);
    });
    file_->addSeparator();
    // The desktop's own Quit keys; Ctrl+Q where the platform names none.
    const QKeySequence quitKeys =
        QKeySequence::keyBindings(QKeySequence::Quit).value(0, QKeySequence(Qt::CTRL | Qt::Key_Q));
    QAction* quit = add(tr("Quit"), quitKeys, [this] { window_.close(); });
    quit->setMenuRole(QAction::QuitRole);
}

void AppMenus::rebuildTemplateMenu() {
    for (QAction* action : template_->actions()) needSelection_.removeAll(action);
    template_->clear();
    const auto& templates = store_.templates();
    const int listed = std::min(int(templates.size()), shortcutTemplates);
    for (int i = 0; i < listed; ++i) {
        const Template& made = templates[std::size_t(i)];
        QAction* item =
            template_->addAction(tr("Apply “%1”").arg(QString::fromStdString(made.name)));
        const QString id = QString::fromStdString(made.id.text());
        item->setData(id);
        item->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_1 + i)));
        // Keyed by id: a reload replaces the menu, so a stale id finds nothing and does nothing.
        connect(item, &QAction::triggered, this, [this, id] {
            for (const Template& current : store_.templates())
                if (QString::fromStdString(current.id.text()) == id)
                    return applyTemplateToSelected(workspace_, current);
        });
        needSelection_ << item;
    }
    if (!templates.empty()) template_->addSeparator();
    QAction* fromEpisode = template_->addAction(tr("Save Episode as Template…"));
    connect(fromEpisode, &QAction::triggered, &window_, &MainWindow::newTemplateFromEpisode);
    needSelection_ << fromEpisode;
    connect(template_->addAction(tr("New Template…")), &QAction::triggered, &window_,
            &MainWindow::newTemplate);
    connect(template_->addAction(tr("Import Templates…")), &QAction::triggered, &store_,
            &TemplateStore::importFiles);
    refreshEnabling();
}

void AppMenus::buildHelpMenu() {
    QAction* tip = help_->addAction(tr("Leave a Tip…"));
    tip->setVisible(!Links::tip().isEmpty()); // no page yet: no item
    connect(tip, &QAction::triggered, this,
            [this] { workspace_.platform().openWebAddress(Links::tip()); });
    QAction* about = help_->addAction(tr("About Vellumark"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &AppMenus::showAbout);
}

void AppMenus::refreshEnabling() {
    const bool selected = workspace_.selected() != nullptr;
    for (QAction* action : needSelection_) action->setEnabled(selected);
}

void AppMenus::showAbout() {
    QMessageBox box(&window_);
    box.setObjectName("aboutBox");
    box.setWindowTitle(tr("About Vellumark"));
    box.setIconPixmap(applicationIcon().pixmap(96));
    box.setText(QStringLiteral("<b>Vellumark %1</b>").arg(QStringLiteral(VELLUMARK_VERSION)));
    box.setInformativeText(
        tr("A tag editor for podcast episodes.\n\n"
           "Edits MP3 files (ID3v2.2, 2.3 and 2.4 tags, written as 2.3 or 2.4, and ID3v1 "
           "trailers) and MPEG-4 audio (M4A, M4B and MP4: iTunes metadata, Nero and QuickTime "
           "chapters), and keeps show templates as .podcasttemplate files.\n\n"
           "Tags are written straight into the file. Nothing is uploaded."));
    box.addButton(QMessageBox::Ok);
    box.exec();
}

} // namespace vellumark
