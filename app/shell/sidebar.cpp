/*
 * Builds two lists above a bottom bar and keeps the episode list's selection equal to the
 * workspace's, in both directions. A click on an episode goes through the view's selection model
 * to Workspace::setSelection; the workspace's selectionChanged comes back through showSelection,
 * which stops when that row is already selected. Template rows act through AppActions, on the
 * template their index stands for at that moment. A right click on a row of either list builds
 * that row's menu and passes it to popUp, after which the menu looks after its own deletion.
 */
#include "shell/sidebar.h"

#include "model/template_store.h"
#include "model/workspace.h"
#include "shell/app_actions.h"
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
    // popup returns at once, so the menu has to outlive this call. The sidebar is handed in as its
    // parent, and without this attribute each right click would leave one more menu behind until
    // the sidebar goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(over->mapToGlobal(position));
}

} // namespace

Sidebar::Sidebar(Workspace& workspace, TemplateStore& store, AppActions& actions, QWidget* parent)
    : QWidget(parent), workspace_(workspace), actions_(actions),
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
    // Has to come before the connections below: setModel gives the view a new selection model, and
    // the view's own handling of a reset must run ahead of showSelection.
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
    // A model reset empties the view's selection without a selectionChanged signal. The workspace
    // therefore keeps its choice, and showSelection puts it back on whichever row that episode has
    // now.
    connect(episodeModel_, &QAbstractItemModel::modelReset, this, &Sidebar::showSelection);
    connect(&workspace, &Workspace::selectionChanged, this, &Sidebar::showSelection);
    connect(episodes_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A right click below the last row has no valid index and opens nothing. The position is
        // in the viewport's coordinates, so popUp maps it from there and not from the list itself.
        const QModelIndex index = episodes_->indexAt(at);
        if (index.isValid()) popUp(episodeMenu(index), episodes_->viewport(), at);
    });

    templates_->setObjectName("templateList");
    templates_->setEmptyTextSmall(true);
    templates_->setMaximumRows(6);
    templates_->setModel(templateModel_);
    // A template row can be the keyboard's current row but is never selected; what Apply fills is
    // the episode selected in the other list.
    templates_->setSelectionMode(QAbstractItemView::NoSelection);
    // The delegate asks the workspace whenever it paints or handles a click, so no enabled state
    // is stored here that could go stale.
    auto* templateRows =
        new TemplateRowDelegate([this] { return workspace_.selected() != nullptr; }, templates_);
    templates_->setItemDelegate(templateRows);
    // The row's Apply button, and Return on the keyboard's current row.
    const auto apply = [this](const QModelIndex& index) {
        if (const Template* made = templateModel_->templateAt(index))
            actions_.triggerForTemplate(actions_.applyTemplate, *made);
    };
    connect(templateRows, &TemplateRowDelegate::applyClicked, this, apply);
    connect(templates_, &SidebarList::rowTriggered, this, apply);
    connect(templates_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (const Template* made = templateModel_->templateAt(index))
            actions_.triggerForTemplate(actions_.editTemplate, *made);
    });
    connect(templates_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = templates_->indexAt(at);
        if (index.isValid()) popUp(templateMenu(index), templates_->viewport(), at);
    });
    // The height the list wants can change with its rows, so the layout is told to ask for it
    // again after each reload.
    connect(templateModel_, &QAbstractItemModel::modelReset, templates_, &QWidget::updateGeometry);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(sectionHeader(tr("Episodes"), this));
    // The stretch of 1 gives the episodes all spare height; the template list below has none and
    // stays near its own size hint.
    layout->addWidget(episodes_, 1);
    layout->addWidget(sectionHeader(tr("Templates"), this));
    layout->addWidget(templates_);
    layout->addWidget(makeBottomBar());

    connect(&workspace, &Workspace::selectionChanged, this, &Sidebar::refreshEnabling);
    refreshEnabling();
}

// Creates addButton_ and tipLink_, which are null until the constructor calls this.
QWidget* Sidebar::makeBottomBar() {
    auto* bar = new QFrame(this);
    bar->setObjectName("sidebarBottomBar");
    bar->setFrameShape(QFrame::NoFrame);

    auto* add = new QMenu(bar);
    add->setObjectName("addMenu");
    AppActions::addWorded(add, actions_.open, tr("Open Episodes…"));
    add->addSeparator();
    add->addActions({actions_.newTemplate, actions_.saveAsTemplate, actions_.importTemplates});

    addButton_ = new QToolButton(bar);
    addButton_->setObjectName("addButton");
    addButton_->setIcon(symbolIcon(Symbol::plus));
    addButton_->setAutoRaise(true);
    addButton_->setMenu(add);
    // A plain click opens the menu, as the button has no action of its own; the style sheet below
    // hides the arrow so that only the plus shows.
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
    tipLink_->setVisible(actions_.leaveTip->isVisible()); // no page yet: no link
    connect(tipLink_, &QToolButton::clicked, actions_.leaveTip, &QAction::trigger);

    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(12 - 4, 8 - 4, 12 - 4, 8 - 4); // the buttons bring 4 of their own
    layout->addWidget(addButton_);
    layout->addStretch();
    layout->addWidget(tipLink_);

    auto* column = new QWidget(this);
    auto* stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // The line sits in the outer column, which has no margins, so it spans the full width while
    // the bar's buttons stay inset.
    auto* line = new QFrame(column);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    stack->addWidget(line);
    stack->addWidget(bar);
    return column;
}

// An index that no longer has an episode gives an empty menu instead of null, so the result can go
// straight to popUp.
QMenu* Sidebar::episodeMenu(const QModelIndex& index) {
    const auto episode = episodeModel_->episodeAt(index);
    return episode ? actions_.episodeMenu(episode, this) : new QMenu(this);
}

QMenu* Sidebar::templateMenu(const QModelIndex& index) {
    const Template* made = templateModel_->templateAt(index);
    return made ? actions_.templateMenu(*made, this) : new QMenu(this);
}

// Brings the view in line with the workspace, and is also reached as the echo of the view's own
// change. With no selection, or an episode the model doesn't list, the view's selection is
// cleared.
void Sidebar::showSelection() {
    const auto& selection = workspace_.selection();
    const QModelIndex index = selection ? episodeModel_->indexOf(*selection) : QModelIndex();
    QItemSelectionModel* selected = episodes_->selectionModel();
    if (!index.isValid()) {
        if (selected->hasSelection()) selected->clearSelection();
        return;
    }
    // Ends the round trip: after a click the row is already selected when the workspace reports
    // back, so nothing is set again and the list doesn't scroll under the pointer.
    if (selected->isSelected(index)) return;
    selected->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    episodes_->scrollTo(index);
}

void Sidebar::refreshEnabling() {
    // No model data changes with the selection, so the view wouldn't repaint the buttons by
    // itself. The rows are drawn on the viewport, so that is the widget to update.
    templates_->viewport()->update(); // the Apply buttons
}

} // namespace vellumark
