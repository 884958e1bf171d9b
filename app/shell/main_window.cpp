/*
 * Joins the workspace, the template store and the actions to what is on screen. A change of
 * selection runs through showDetail(), which records the wanted episode and queues buildDetail();
 * the finished widget comes back in a callback and putDetail() swaps it in, if it is still wanted.
 * Going back to no episode skips the building and swaps at once. Template editing and drops also
 * finish in later callbacks, so state is checked again when they arrive rather than assumed.
 */
#include "shell/main_window.h"

#include "editors/episode_detail.h"
#include "editors/template_editing.h"
#include "model/episode_commands.h"
#include "model/failure_text.h"
#include "model/file_intake.h"
#include "model/template_store.h"
#include "model/workspace.h"
#include "shell/alert_presenter.h"
#include "shell/app_actions.h"
#include "shell/empty_state.h"
#include "shell/sidebar.h"
#include "widgets/desktop_look.h"
#include "widgets/drop_highlight.h"
#include "widgets/dropped_files.h"
#include "widgets/pane_splitter.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vellumark {

namespace {
constexpr int sidebarWidth = 250;
}

// The splitter has to exist before the sidebar, which takes it as parent. The empty state has no
// parent until the stacked layout adopts it.
MainWindow::MainWindow(Workspace& workspace, TemplateStore& store, AppActions& actions,
                       QWidget* parent)
    : QMainWindow(parent), workspace_(workspace), store_(store),
      splitter_(new PaneSplitter(Qt::Horizontal)),
      sidebar_(new Sidebar(workspace, store, actions, splitter_)),
      emptyState_(new EmptyState(workspace)) {
    setObjectName("mainWindow");
    setWindowTitle(QStringLiteral("Vellumark"));
    setMinimumSize(820, 560);
    resize(1180, 820);
    setAcceptDrops(true);

    auto* detailArea = new QWidget(splitter_);
    detailArea->setObjectName("detailArea");
    detailStack_ = new QStackedLayout(detailArea);
    detailStack_->addWidget(emptyState_);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(detailArea);
    splitter_->setChildrenCollapsible(false);
    splitter_->setStretchFactor(0, 0);
    // Extra width goes to the detail when the window grows, while the sidebar keeps its own. At
    // the starting width of 1180 the split is 250 and 930.
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({sidebarWidth, width() - sidebarWidth});

    // The highlight lies over the content without being a pane of the splitter.
    auto* content = new QWidget(this);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(splitter_);
    setCentralWidget(content);
    dropHighlight_ = new DropHighlight(content);
    alerts_ = new AlertPresenter(workspace, this);

    connect(&workspace, &Workspace::selectionChanged, this, &MainWindow::showDetail);
    connect(&workspace, &Workspace::episodesChanged, this, &MainWindow::showDetail);
    connect(&actions, &AppActions::editTemplateRequested, this, &MainWindow::editTemplate);
    connect(&actions, &AppActions::newTemplateRequested, this, &MainWindow::newTemplate);
    connect(&actions, &AppActions::templateFromEpisodeRequested, this,
            &MainWindow::newTemplateFromEpisode);
    connect(&actions, &AppActions::aboutRequested, this, &MainWindow::showAbout);
    connect(&actions, &AppActions::quitRequested, this, &QWidget::close);
    // Covers an episode selected before the connections were made. With none selected this changes
    // nothing, as the empty state, added first, is already the stack's current widget.
    showDetail();
}

bool MainWindow::dropHighlighted() const {
    return dropHighlight_->isVisible();
}

void MainWindow::showDetail() {
    const auto episode = workspace_.selected();
    // Recorded before any early return, since a build under way compares against it when it
    // finishes. Choosing the shown episode again while another is being built therefore needs no
    // new build, and the other one is discarded on arrival.
    detailWanted_ = episode ? std::optional<QUuid>(episode->id()) : std::nullopt;
    if (detailWanted_ == shownEpisode()) return;
    if (!episode) {
        putDetail(nullptr);
        return;
    }
    // The new detail is built in turns of their own and put in when whole, so neither its
    // building nor its first paint shares a turn with the other or with what chose the
    // episode; choices made meanwhile build only the last one's.
    if (detailQueued_) return;
    detailQueued_ = true;
    QMetaObject::invokeMethod(this, &MainWindow::buildDetail, Qt::QueuedConnection);
}

std::optional<QUuid> MainWindow::shownEpisode() const {
    if (!detail_) return std::nullopt;
    // The id travels with the widget as a dynamic property, set in buildDetail(), so there is no
    // second member to keep in step with detail_.
    return detail_->property("episode").toUuid();
}

void MainWindow::buildDetail() {
    // Cleared first, so that a choice made from here on can queue another build.
    detailQueued_ = false;
    const auto episode = workspace_.selected();
    // The selection may have moved since this call was queued: nothing is built when no episode is
    // selected, when the selection is not the recorded one, or when its detail is already on
    // screen.
    if (!episode || detailWanted_ != episode->id() || shownEpisode() == detailWanted_) return;
    QWidget* building = buildEpisodeDetail(
        workspace_, episode, detailStack_->parentWidget(), [this](QWidget* built) {
            if (detailWanted_ != built->property("episode").toUuid()) {
                built->deleteLater(); // another episode was chosen meanwhile, or none
                return;
            }
            putDetail(built);
        });
    // The callback above recognises the widget by this property. Without it toUuid() would give a
    // null id, which matches no wanted episode, and the finished detail would be deleted.
    building->setProperty("episode", episode->id());
}

void MainWindow::putDetail(QWidget* detail) {
    if (detail_) {
        // The old detail lives on until the event loop deletes it, and a title change in that time
        // must not overwrite the new window title.
        disconnect(detail_, nullptr, this, nullptr);
        detailStack_->removeWidget(detail_);
        // Deleted later rather than here, as this call may have been set off by one of the
        // detail's own signals.
        detail_->deleteLater();
        detail_ = nullptr;
    }
    if (!detail) {
        setWindowTitle(QStringLiteral("Vellumark"));
        detailStack_->setCurrentWidget(emptyState_);
        return;
    }
    detail_ = detail;
    // The detail names its episode, with " — Edited" while it has unsaved changes.
    setWindowTitle(detail_->windowTitle().isEmpty() ? QStringLiteral("Vellumark")
                                                    : detail_->windowTitle());
    connect(detail_, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
    detailStack_->addWidget(detail_);
    detailStack_->setCurrentWidget(detail_);
}

void MainWindow::editTemplate(const Template& start) {
    if (editing_) return; // one editor at a time
    // Doubles as the flag that an editor is open, so it is set before the editor opens and has to
    // be reset on each way out, cancelling included.
    editing_ = start;
    openTemplateEditor(workspace_.platform(), this, start, [this](std::optional<Template> edited) {
        // Closed after a failed save too: its edits are gone.
        editing_.reset();
        // No template means the editor was closed without a result, so nothing is stored.
        if (!edited) return;
        try {
            store_.save(*edited);
        } catch (const std::exception& error) {
            // Caught here because an exception must not travel through Qt's event loop; the user
            // sees it as an alert.
            workspace_.setAlert(failureText(error));
        }
    });
}

void MainWindow::newTemplate() {
    editTemplate(Template("New Template", {{"genre", "Podcast"}}, true));
}

void MainWindow::newTemplateFromEpisode() {
    // Does nothing without a selected episode, as there are no tags to start from.
    if (const auto episode = workspace_.selected()) editTemplate(templateFromEpisode(*episode));
}

void MainWindow::showAbout() {
    // Window-modal and opened, not run: the program's loop goes on while it is up.
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName("aboutBox");
    box->setWindowTitle(tr("About Vellumark"));
    box->setIconPixmap(applicationIcon().pixmap(96));
    box->setText(QStringLiteral("<b>Vellumark %1</b>").arg(QStringLiteral(VELLUMARK_VERSION)));
    box->setInformativeText(
        tr("A tag editor for podcast episodes.\n\n"
           "Edits MP3 files (ID3v2.2, 2.3 and 2.4 tags, written as 2.3 or 2.4, and ID3v1 "
           "trailers) and MPEG-4 audio (M4A, M4B and MP4: iTunes metadata, Nero and QuickTime "
           "chapters), and keeps show templates as .podcasttemplate files.\n\n"
           "Tags are written straight into the file. Nothing is uploaded."));
    box->addButton(QMessageBox::Ok);
    box->open();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Without a guard the window closes freely. The quit action is connected to close(), so it
    // asks the same guard.
    if (closeGuard_ && !closeGuard_()) {
        event->ignore();
        return;
    }
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // An enter event left unaccepted means Qt sends no moves or drop for this drag, so the
    // highlight appears only for drags that can be dropped.
    if (!carriesFiles(*event->mimeData())) return;
    event->acceptProposedAction();
    dropHighlight_->show();
    dropHighlight_->raise();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (carriesFiles(*event->mimeData())) event->acceptProposedAction();
}

void MainWindow::dragLeaveEvent(QDragLeaveEvent*) {
    dropHighlight_->hide();
}

void MainWindow::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the highlight has to be hidden here as well.
    dropHighlight_->hide();
    if (!carriesFiles(*event->mimeData())) return;
    event->acceptProposedAction();
    // The paths are taken out now because the mime data is not ours to use once this handler has
    // returned.
    const QStringList paths = droppedPaths(event->mimeData()->urls());
    // After the drop returns, so the program the files came from is not kept waiting.
    QTimer::singleShot(0, this, [this, paths] {
        takeInFiles(workspace_, store_, paths, TemplateFailures::ignore);
    });
}

} // namespace vellumark
