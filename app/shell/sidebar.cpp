#include "shell/sidebar.h"

#include "model/app_commands.h"
#include "model/links.h"
#include "model/template_store.h"
#include "model/workspace.h"
#include "shell/episode_list_model.h"
#include "shell/episode_row_delegate.h"
#include "shell/template_list_model.h"
#include "shell/template_row_delegate.h"
#include "widgets/desktop_look.h"
#include "widgets/sidebar_list.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace vellumark {

namespace {

QLabel* sectionHeader(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = captionFont(label->font());
    font.setBold(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryColor(palette));
    label->setPalette(palette);
    label->setContentsMargins(12, 10, 12, 4);
    return label;
}

// Used when a menu is shown from a row: the menu goes away with its row's data.
void popUp(QMenu* menu, QWidget* over, const QPoint& position) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(over->mapToGlobal(position));
}

} // namespace

Sidebar::Sidebar(Workspace& workspace, TemplateStore& store, QWidget* parent)
    : QWidget(parent), workspace_(workspace), store_(store),
      episodeModel_(new EpisodeListModel(workspace, this)),
      templateModel_(new TemplateListModel(store, this)),
      episodes_(new SidebarList(tr("No files open"), this)),
      templates_(new SidebarList(
          tr("Save a show’s tags and cover once, then apply them to every episode."), this)) {
    setObjectName("sidebar");
    setMinimumWidth(220);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    episodes_->setObjectName("episodeList");
    episodes_->setAccessibleName(tr("Episodes"));
    templates_->setAccessibleName(tr("Templates"));
    episodes_->setModel(episodeModel_);
    episodes_->setItemDelegate(new EpisodeRowDelegate(episodes_));
    episodes_->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(episodes_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const auto rows = episodes_->selectionModel()->selectedRows();
        const auto episode = rows.isEmpty() ? nullptr : episodeModel_->episodeAt(rows.first());
        if (episode)
            workspace_.setSelection(episode->id());
        else
            workspace_.setSelection(std::nullopt);
    });
    connect(episodeModel_, &QAbstractItemModel::modelReset, this, &Sidebar::showSelection);
    connect(&workspace, &Workspace::selectionChanged, this, &Sidebar::showSelection);
    connect(episodes_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = episodes_->indexAt(at);
        if (index.isValid()) popUp(episodeMenu(index), episodes_->viewport(), at);
    });

    templates_->setObjectName("templateList");
    templates_->setEmptyTextSmall(true);
    templates_->setMaximumRows(6);
    templates_->setModel(templateModel_);
    templates_->setSelectionMode(QAbstractItemView::NoSelection);
    auto* templateRows =
        new TemplateRowDelegate([this] { return workspace_.selected() != nullptr; }, templates_);
    templates_->setItemDelegate(templateRows);
    connect(templateRows, &TemplateRowDelegate::applyClicked, this,
            [this](const QModelIndex& index) {
                if (const Template* made = templateModel_->templateAt(index))
                    AppCommands::applyToSelected(*made);
            });
    connect(templates_, &SidebarList::rowTriggered, this, [this](const QModelIndex& index) {
        if (const Template* made = templateModel_->templateAt(index))
            AppCommands::applyToSelected(*made);
    });
    connect(templates_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const Template* made = templateModel_->templateAt(index)) emit editRequested(*made);
    });
    connect(templates_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = templates_->indexAt(at);
        if (index.isValid()) popUp(templateMenu(index), templates_->viewport(), at);
    });
    connect(templateModel_, &QAbstractItemModel::modelReset, templates_, &QWidget::updateGeometry);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sectionHeader(tr("Episodes"), this));
    layout->addWidget(episodes_, 1);
    layout->addWidget(sectionHeader(tr("Templates"), this));
    layout->addWidget(templates_);
    layout->addWidget(makeBottomBar());

    connect(&workspace, &Workspace::changed, this, &Sidebar::refreshEnabling);
    refreshEnabling();
}

QWidget* Sidebar::makeBottomBar() {
    auto* bar = new QFrame(this);
    bar->setObjectName("sidebarBottomBar");
    bar->setFrameShape(QFrame::NoFrame);

    auto* add = new QMenu(bar);
    add->setObjectName("addMenu");
    connect(add->addAction(tr("Open Episodes…")), &QAction::triggered, &workspace_,
            &Workspace::showOpenPanel);
    add->addSeparator();
    connect(add->addAction(tr("New Template…")), &QAction::triggered, &AppCommands::shared(),
            &AppCommands::newTemplate);
    saveAsTemplate_ = add->addAction(tr("Save Episode as Template…"));
    connect(saveAsTemplate_, &QAction::triggered, &AppCommands::shared(),
            &AppCommands::newTemplateFromEpisode);
    connect(add->addAction(tr("Import Templates…")), &QAction::triggered, &store_,
            &TemplateStore::importFiles);

    addButton_ = new QToolButton(bar);
    addButton_->setObjectName("addButton");
    addButton_->setIcon(symbolIcon(Symbol::plus));
    addButton_->setAutoRaise(true);
    addButton_->setMenu(add);
    addButton_->setPopupMode(QToolButton::InstantPopup);
    addButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    addButton_->setToolTip(tr("Open episodes or add templates"));
    addButton_->setAccessibleName(tr("Open or Add"));

    tipLink_ = new QToolButton(bar);
    tipLink_->setObjectName("tipLink");
    tipLink_->setText(tr("Leave a tip"));
    tipLink_->setIcon(symbolIcon(Symbol::cupAndSaucer));
    tipLink_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tipLink_->setAutoRaise(true);
    tipLink_->setFont(captionFont(tipLink_->font()));
    tipLink_->setCursor(Qt::PointingHandCursor);
    tipLink_->setToolTip(tr("Vellumark is free. Tips keep it going."));
    tipLink_->setVisible(!Links::tip().isEmpty()); // no page yet: no link
    connect(tipLink_, &QToolButton::clicked, this,
            [this] { workspace_.platform().openWebAddress(Links::tip()); });

    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12 - 4, 8 - 4, 12 - 4, 8 - 4); // the buttons bring 4 of their own
    layout->addWidget(addButton_);
    layout->addStretch();
    layout->addWidget(tipLink_);

    auto* column = new QWidget(this);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* line = new QFrame(column);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    stack->addWidget(line);
    stack->addWidget(bar);
    return column;
}

QMenu* Sidebar::episodeMenu(const QModelIndex& index) {
    auto* menu = new QMenu(this);
    menu->setObjectName("episodeMenu");
    const std::weak_ptr<Episode> row = episodeModel_->episodeAt(index);
    connect(menu->addAction(tr("Save")), &QAction::triggered, this, [this, row] {
        if (auto episode = row.lock()) workspace_.save(episode);
    });
    connect(menu->addAction(tr("Show in File Manager")), &QAction::triggered, this, [this, row] {
        if (auto episode = row.lock()) workspace_.platform().revealInFileManager(episode->url());
    });
    menu->addSeparator();
    connect(menu->addAction(tr("Close")), &QAction::triggered, this, [this, row] {
        if (auto episode = row.lock()) workspace_.close(episode);
    });
    return menu;
}

QMenu* Sidebar::templateMenu(const QModelIndex& index) {
    auto* menu = new QMenu(this);
    menu->setObjectName("templateMenu");
    const Template* listed = templateModel_->templateAt(index);
    if (!listed) return menu;
    const Template made = *listed; // the list may be reloaded while the menu is open
    QAction* apply = menu->addAction(tr("Apply to Episode"));
    apply->setEnabled(workspace_.selected() != nullptr);
    connect(apply, &QAction::triggered, this, [made] { AppCommands::applyToSelected(made); });
    connect(menu->addAction(tr("Edit…")), &QAction::triggered, this,
            [this, made] { emit editRequested(made); });
    connect(menu->addAction(tr("Export…")), &QAction::triggered, this,
            [this, made] { store_.exportTemplate(made); });
    menu->addSeparator();
    connect(menu->addAction(tr("Delete")), &QAction::triggered, this,
            [this, made] { store_.deleteTemplate(made); });
    return menu;
}

void Sidebar::showSelection() {
    const auto& selection = workspace_.selection();
    const QModelIndex index = selection ? episodeModel_->indexOf(*selection) : QModelIndex();
    QItemSelectionModel* selected = episodes_->selectionModel();
    if (!index.isValid()) {
        if (selected->hasSelection()) selected->clearSelection();
        return;
    }
    if (selected->isSelected(index)) return;
    selected->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    episodes_->scrollTo(index);
}

void Sidebar::refreshEnabling() {
    saveAsTemplate_->setEnabled(workspace_.selected() != nullptr);
    templates_->viewport()->update(); // the Apply buttons
}

} // namespace vellumark
