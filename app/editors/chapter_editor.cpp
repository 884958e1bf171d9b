/*
 * Runs the chapter grid of an episode and ties it to a waveform strip and to playback. The table
 * model holds the chapter list, and the grid, the strip's markers, the thumbnails and the undo
 * steps work from it. An edit either pushes a command on the undo stack, which carries it out at
 * once, or replaces the whole list; the model's signals then refresh the layout and markers and
 * pass the edit on. The strip holds the play head, which playback moves and the time label
 * follows. Work that outlasts a change of the list remembers a chapter by its id, as rows shift.
 */
#include "editors/chapter_editor.h"

#include "base/time_text.h"
#include "editors/chapter_field_delegate.h"
#include "editors/chapter_picture_edit.h"
#include "editors/chapter_removal.h"
#include "editors/chapter_start_move.h"
#include "editors/chapter_table_model.h"
#include "model/audio_folder.h"
#include "model/chapter_list.h"
#include "model/episode_waveform.h"
#include "platform/audio_playback.h"
#include "platform/dialogs.h"
#include "widgets/cover_decoding.h"
#include "widgets/cover_thumbnails.h"
#include "widgets/desktop_look.h"
#include "widgets/form_section.h"
#include "widgets/image_offer.h"
#include "widgets/waveform_strip.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFuture>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace vellumark {

namespace {

constexpr int playWidth = 28;
constexpr int startWidth = 96;
constexpr int pictureWidth = ChapterFieldDelegate::thumbnailSide + 16;
// Longer lists scroll inside the table, which stops growing at this many rows.
constexpr int visibleRowsAtMost = 12;
// The timer that uses this has the waveform as its receiver, a child of the editor, so closing the
// editor within the delay also drops the pending read.
constexpr std::chrono::milliseconds waveformDelay{150};

QString clockText(std::int64_t ms) {
    return QString::fromStdString(TimeText::format(ms, true));
}

// The pointers lead into `chapters`, so the result is good only while that list lives unchanged.
// Chapters without a picture add nothing, so it can be shorter than the list.
std::vector<const Artwork*> picturesOf(const Chapters& chapters) {
    std::vector<const Artwork*> pictures;
    for (const ChapterMark& mark : chapters)
        if (mark.artwork) pictures.push_back(&*mark.artwork);
    return pictures;
}

} // namespace

ChapterEditor::ChapterEditor(Dialogs& dialogs, bool allowsURLs,
                             std::optional<std::int64_t> duration, QWidget* parent)
    : QWidget(parent), dialogs_(dialogs), duration_(duration),
      model_(new ChapterTableModel(allowsURLs, this)), thumbnails_(new CoverThumbnails(this)),
      undo_(new QUndoStack(this)), table_(new QTableView(this)),
      empty_(new QLabel(tr("No chapters."), this)), rejection_(new QLabel(this)) {
    table_->setModel(model_);
    delegate_ = new ChapterFieldDelegate(
        *model_, *thumbnails_,
        [this] {
            // Queued, so the sort runs from the event loop after the delegate's own call has
            // returned. Sorting replaces the whole list, which must not happen under a cell editor
            // that is still finishing.
            QMetaObject::invokeMethod(this, &ChapterEditor::sortChapters, Qt::QueuedConnection);
        },
        table_);
    table_->setItemDelegate(delegate_);
    table_->setAccessibleName(tr("Chapters"));
    table_->verticalHeader()->hide();
    // Room for a picture's thumbnail in every row, so rows never change height.
    table_->verticalHeader()->setDefaultSectionSize(std::max(
        table_->verticalHeader()->defaultSectionSize(), ChapterFieldDelegate::thumbnailSide + 6));
    // The current index alone tells which row the keyboard commands act on; there is no separate
    // selection to keep in step with it.
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    // This includes opening a cell as soon as it becomes current. Code that moves the current
    // index therefore aims at the picture column, or a text field would open by itself.
    table_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    table_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setWordWrap(false);
    table_->setTabKeyNavigation(false); // Tab leaves the grid; arrow keys move in it
    table_->viewport()->setAcceptDrops(true);
    QHeaderView* header = table_->horizontalHeader();
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sizeColumns();
    // Resize modes belong to column positions, so they are set again after a reset. The reset
    // handlers here are connected after setModel(), so the table has dealt with the reset itself
    // before they run.
    connect(model_, &QAbstractItemModel::modelReset, this, &ChapterEditor::sizeColumns);
    // A whole new list (add, sort, undo) keeps the keyboard on the row it was on.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { rowBeforeReset_ = table_->currentIndex().row(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        // -1 means no row was current before the reset, and then none is chosen. Otherwise the row
        // is held inside the new list: row 4 with 3 rows left becomes min(4, 2) = 2.
        if (rowBeforeReset_ < 0 || model_->rowCount() == 0) return;
        table_->setCurrentIndex(
            model_->index(std::min(rowBeforeReset_, model_->rowCount() - 1),
                          model_->columnOf(ChapterTableModel::Column::picture)));
    });

    connect(table_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        // Read once, before anything is removed: removeChapter() makes `index` stale, and the
        // second test then fails on `kind` before it looks at the index.
        const ChapterTableModel::Column kind = model_->columnKind(index.column());
        if (kind == ChapterTableModel::Column::remove) removeChapter(index.row());
        if (kind == ChapterTableModel::Column::play && (model_->flags(index) & Qt::ItemIsEnabled))
            playFrom(model_->chapters()[std::size_t(index.row())].start);
    });
    // Both are needed: keys and focus arrive at the table, while drags and context menu events
    // arrive at its viewport.
    table_->installEventFilter(this);
    table_->viewport()->installEventFilter(this);
    connect(thumbnails_, &CoverThumbnails::thumbnailReady, table_->viewport(),
            qOverload<>(&QWidget::update));

    // Ctrl+Z and Ctrl+Shift+Z anywhere in the grid; an open text field keeps its own.
    QAction* undoAction = undo_->createUndoAction(this);
    undoAction->setShortcuts(QKeySequence::Undo);
    QAction* redoAction = undo_->createRedoAction(this);
    redoAction->setShortcuts(QKeySequence::Redo);
    // Ctrl+Shift+N adds a chapter while the grid has the keyboard.
    auto* addAction = new QAction(tr("Add Chapter"), this);
    addAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    connect(addAction, &QAction::triggered, this, &ChapterEditor::addChapter);
    for (QAction* action : {undoAction, redoAction, addAction}) {
        // The shortcuts work only while the table or a child of it has the focus, so the same keys
        // stay free for the rest of the window.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        table_->addAction(action);
    }

    useSecondaryLook(empty_);
    QPalette warning = rejection_->palette();
    warning.setColor(QPalette::WindowText, QColor(0xC0, 0x1C, 0x28)); // the desktop's error red
    rejection_->setPalette(warning);
    rejection_->setWordWrap(true);
    rejection_->setVisible(false);

    // The owner is told last, when the thumbnails and the layout already fit the edited list.
    connect(model_, &ChapterTableModel::chaptersEdited, this, [this](const Chapters& chapters) {
        thumbnails_->keepOnly(picturesOf(chapters));
        refreshLayout();
        emit chaptersEdited(chapters);
    });
    connect(model_, &ChapterTableModel::startRejected, this, [this] {
        // Passed with its length, so the text needs no terminating zero.
        rejection_->setText(QString::fromUtf8(TimeText::rejection.data(),
                                              static_cast<qsizetype>(TimeText::rejection.size())));
        rejection_->show();
    });
    connect(model_, &ChapterTableModel::startAccepted, rejection_, &QLabel::hide);

    // Has to come before the tab order and the layout below, which use the widgets it makes.
    makePlayControls();
    // Screen readers list children in the order they were made: the grid, made first, goes
    // after the play controls above it.
    for (QWidget* below : {static_cast<QWidget*>(empty_), static_cast<QWidget*>(table_),
                           static_cast<QWidget*>(rejection_)})
        below->raise();
    // The strip's markers follow every change of the list.
    connect(model_, &QAbstractItemModel::modelReset, this, &ChapterEditor::showMarkers);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &ChapterEditor::showMarkers);
    connect(model_, &QAbstractItemModel::dataChanged, this, &ChapterEditor::showMarkers);

    // Made in reading order, which is the order screen readers list them in.
    auto* addButton = new QPushButton(tr("Add Chapter"), this);
    connect(addButton, &QPushButton::clicked, this, &ChapterEditor::addChapter);
    sortButton_ = new QPushButton(tr("Sort by Time"), this);
    connect(sortButton_, &QPushButton::clicked, this, &ChapterEditor::sortChapters);
    auto* importButton = new QPushButton(tr("Import Chapters…"), this);
    connect(importButton, &QPushButton::clicked, this, &ChapterEditor::importRequested);
    auto* exportButton = new QPushButton(tr("Export Chapters…"), this);
    connect(exportButton, &QPushButton::clicked, this, &ChapterEditor::exportRequested);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(addButton);
    buttons->addWidget(sortButton_);
    buttons->addStretch();
    buttons->addWidget(importButton);
    buttons->addWidget(exportButton);
    // Tab goes through the play controls, the strip, the grid and its buttons as they read.
    QWidget::setTabOrder(playButton_, strip_);
    QWidget::setTabOrder(strip_, table_);
    QWidget::setTabOrder(table_, addButton);
    QWidget::setTabOrder(addButton, sortButton_);
    QWidget::setTabOrder(sortButton_, importButton);
    QWidget::setTabOrder(importButton, exportButton);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* playRow = new QHBoxLayout;
    playRow->addWidget(playButton_);
    playRow->addWidget(time_);
    playRow->addStretch();
    column->addLayout(playRow);
    column->addWidget(strip_);
    column->addWidget(empty_);
    column->addWidget(table_);
    column->addWidget(rejection_);
    column->addLayout(buttons);
    // Comes last because it shows or hides sortButton_, which is null until it is made above.
    refreshLayout();
}

// Makes the controls for every editor, with or without audio, so the tab order and layout can be
// fixed once. They stay hidden and their actions disabled until setAudio() turns them on.
void ChapterEditor::makePlayControls() {
    playButton_ = new QPushButton(tr("Play"), this);
    connect(playButton_, &QPushButton::clicked, this, &ChapterEditor::togglePlay);
    time_ = new QLabel(clockText(0), this);
    time_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    time_->setAccessibleName(tr("Play head"));
    strip_ = new WaveformStrip(this);
    connect(strip_, &WaveformStrip::playHeadChanged, this, &ChapterEditor::showPlayHead);
    connect(strip_, &WaveformStrip::playHeadMoved, this, [this](std::int64_t ms) {
        // While playing, playback starts again from the new place. While stopped, the head just
        // waits there for the next togglePlay(), which reads it from the strip.
        if (playback_ && playback_->isPlaying()) playFrom(ms);
    });
    connect(strip_, &WaveformStrip::markerMoved, this, &ChapterEditor::dragMarker);
    connect(strip_, &WaveformStrip::markerDropped, this,
            [this](int, std::int64_t ms) { endMarkerDrag(ms); });
    connect(strip_, &WaveformStrip::markerDragCancelled, this,
            [this] { endMarkerDrag(std::nullopt); });
    for (QWidget* shown : {static_cast<QWidget*>(playButton_), static_cast<QWidget*>(time_),
                           static_cast<QWidget*>(strip_)})
        shown->hide(); // until there is audio

    // On the strip and the grid (and in the strip's menu): Space plays and pauses, and the
    // play head places chapters.
    playAction_ = new QAction(tr("Play"), this);
    playAction_->setShortcut(QKeySequence(Qt::Key_Space));
    connect(playAction_, &QAction::triggered, this, &ChapterEditor::togglePlay);
    setStartAction_ = new QAction(tr("Set Start to Play Head"), this);
    setStartAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    connect(setStartAction_, &QAction::triggered, this, &ChapterEditor::setStartToPlayHead);
    addAtPlayHeadAction_ = new QAction(tr("Add Chapter at Play Head"), this);
    addAtPlayHeadAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    connect(addAtPlayHeadAction_, &QAction::triggered, this, &ChapterEditor::addChapterAtPlayHead);
    for (QAction* action : {playAction_, setStartAction_, addAtPlayHeadAction_}) {
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        action->setEnabled(false);
        strip_->addAction(action);
        table_->addAction(action);
    }
}

// Only the first path counts; later calls return before they change anything. A filled audioPath_
// is also the sign that other methods test to know that there is audio.
void ChapterEditor::setAudio(const QString& path) {
    if (!audioPath_.isEmpty()) return; // one episode's audio for the editor's life
    audioPath_ = path;
    waveform_ = new EpisodeWaveform(path, this);
    // An unknown duration goes to the strip as 0.
    strip_->setDuration(duration_.value_or(0));
    strip_->setWaveform(waveform_);
    playback_ = new AudioPlayback(this);
    // Playback reports its position to the strip and not to the label. The strip's playHeadChanged
    // signal then updates the label, so dragging the head and playing share one path.
    connect(playback_, &AudioPlayback::positionChanged, strip_, &WaveformStrip::setPlayHead);
    connect(playback_, &AudioPlayback::playingChanged, this, &ChapterEditor::showPlaying);
    connect(playback_, &AudioPlayback::failed, this, &ChapterEditor::refuse);
    // Without an output the waveform still works; the play controls say why they cannot play.
    const QString unavailable = AudioPlayback::unavailableReason();
    playButton_->setEnabled(unavailable.isEmpty());
    playButton_->setToolTip(unavailable.isEmpty() ? tr("Play from the play head (Space)")
                                                  : unavailable);
    // This enabled state is the gate for all playing: togglePlay() and playFrom() both test it, so
    // neither starts playback without an output.
    playAction_->setEnabled(unavailable.isEmpty());
    model_->setPlayUnavailable(unavailable);
    // Placing chapters needs only the strip's play head, so these two work even when nothing can
    // be played.
    setStartAction_->setEnabled(true);
    addAtPlayHeadAction_->setEnabled(true);
    for (QWidget* shown : {static_cast<QWidget*>(playButton_), static_cast<QWidget*>(time_),
                           static_cast<QWidget*>(strip_)})
        shown->show();
    // audioPath_ is set by now, so this brings the play column into view; showMarkers() likewise
    // does nothing before the path is set.
    sizeColumns();
    showMarkers();
    // Read a moment after the editor is up: its first paint has the processor to itself, and
    // an editor only passed through (arrowing down the list) reads nothing.
    QTimer::singleShot(waveformDelay, waveform_, &EpisodeWaveform::start);
}

void ChapterEditor::showMarkers() {
    if (audioPath_.isEmpty()) return;
    std::vector<WaveformStrip::Marker> markers;
    const Chapters& chapters = model_->chapters();
    // Markers are in list order, so a marker's index is its chapter's row, which dragMarker()
    // relies on. The last value is false for the first chapter alone, the one setStartToPlayHead()
    // also refuses to move.
    for (std::size_t i = 0; i < chapters.size(); ++i)
        markers.push_back({chapters[i].start, QString::fromStdString(chapters[i].title), i > 0});
    strip_->setMarkers(std::move(markers));
}

void ChapterEditor::showPlayHead(std::int64_t ms) {
    time_->setText(clockText(ms));
}

// Called from playback's own signal and not from togglePlay(), so the button, the action and the
// strip show what playback reports, however it came to start or stop.
void ChapterEditor::showPlaying(bool playing) {
    const QString word = playing ? tr("Pause") : tr("Play");
    playButton_->setText(word);
    playAction_->setText(word);
    strip_->setFollowsPlayHead(playing);
}

void ChapterEditor::togglePlay() {
    if (!playback_ || !playAction_->isEnabled()) return;
    if (playback_->isPlaying())
        playback_->stop();
    else
        playback_->play(audioPath_, strip_->playHead());
}

void ChapterEditor::playFrom(std::int64_t ms) {
    if (!playback_ || !playAction_->isEnabled()) return;
    strip_->setPlayHead(ms);
    // The place is read back from the strip and not taken from `ms`, so the sound starts exactly
    // where the head is shown.
    playback_->play(audioPath_, strip_->playHead());
}

void ChapterEditor::setStartToPlayHead() {
    if (!strip_ || audioPath_.isEmpty()) return;
    const int row = table_->currentIndex().row();
    if (row < 0 || row >= model_->rowCount()) {
        refuse(tr("Choose the chapter whose start moves to the play head."));
        return;
    }
    if (row == 0) {
        refuse(tr("The first chapter always starts the episode."));
        return;
    }
    const ChapterMark& mark = model_->chapters()[std::size_t(row)];
    // Without this a move to the same place would leave an undo step that changes nothing.
    if (mark.start == strip_->playHead()) return;
    // Copied before the push: `mark` refers into the model's list, which the command changes at
    // once. With starts 0, 60000 and 120000 and the head at 150000, the chapter of row 1 sorts to
    // row 2, and the id finds it there.
    const UUID id = mark.id;
    undo_->push(new ChapterStartMove(*model_, id, strip_->playHead()));
    // The keyboard follows the chapter to its sorted row.
    if (const int moved = model_->rowOf(id); moved >= 0)
        table_->setCurrentIndex(model_->index(moved, table_->currentIndex().column()));
}

void ChapterEditor::addChapterAtPlayHead() {
    if (!strip_ || audioPath_.isEmpty()) return;
    Chapters chapters = model_->chapters();
    // The number counts chapters and not places: with 3 chapters the new one is "Chapter 4", even
    // if it sorts between the first two.
    chapters.emplace_back(strip_->playHead(), std::nullopt,
                          "Chapter " + std::to_string(chapters.size() + 1));
    // Taken while the new chapter is still the last one; after sorting, back() may be another
    // chapter.
    const UUID id = chapters.back().id;
    vellumark::sortChapters(chapters);
    model_->replaceChapters(std::move(chapters));
    const QModelIndex added =
        model_->index(model_->rowOf(id), model_->columnOf(ChapterTableModel::Column::picture));
    table_->setCurrentIndex(added);
    table_->scrollTo(added);
}

// Called again and again while a marker moves. The first call records the chapter and its start;
// later calls go by that id and use the index only for the range check.
void ChapterEditor::dragMarker(int index, std::int64_t ms) {
    const Chapters& chapters = model_->chapters();
    if (index < 0 || std::size_t(index) >= chapters.size()) return;
    if (!markerDrag_)
        markerDrag_ =
            MarkerDrag{chapters[std::size_t(index)].id, chapters[std::size_t(index)].start};
    // The grid's start follows the marker; the undoable step is made when it is dropped.
    model_->setStart(markerDrag_->chapter, ms);
}

// Ends a drag that was dropped at a time, or cancelled when `droppedAt` is empty.
void ChapterEditor::endMarkerDrag(std::optional<std::int64_t> droppedAt) {
    if (!markerDrag_) return; // a click on a marker that did not move it
    const MarkerDrag drag = *markerDrag_;
    markerDrag_.reset();
    // The start goes back first, because the command is given only the new time and has to find
    // the old one in the model. A drag from 60000 to 75000 returns to 60000 and is then pushed as
    // one step to 75000. A cancelled drag, or one dropped where it began, stops here and leaves no
    // step.
    model_->setStart(drag.chapter, drag.from);
    if (droppedAt && *droppedAt != drag.from)
        undo_->push(new ChapterStartMove(*model_, drag.chapter, *droppedAt));
}

void ChapterEditor::setChapters(const Chapters& chapters) {
    if (chapters == model_->chapters()) return; // keeps an open cell editor open
    model_->setChapters(chapters);
    showNewList();
}

void ChapterEditor::attachChapters(ChapterSource source) {
    model_->attach(std::move(source));
    showNewList();
}

void ChapterEditor::chaptersChangedOutside() {
    // Going on would reload the list in the middle of the grid's own edit and clear the undo
    // history that edit belongs to.
    if (model_->isEditing()) return; // the grid's own edit, told back by its source
    model_->reload();
    showNewList();
}

// To be called once the model holds the new list, as the thumbnails and the layout are worked out
// from it. It does not emit chaptersEdited, since the change came from outside.
void ChapterEditor::showNewList() {
    thumbnails_->keepOnly(picturesOf(model_->chapters()));
    undo_->clear(); // its steps were made on a list that is gone
    rejection_->hide();
    refreshLayout();
}

// Refers to the model's own list, so later edits show through it; copy it to keep a state.
const Chapters& ChapterEditor::chapters() const {
    return model_->chapters();
}

void ChapterEditor::setShowsLinks(bool shows) {
    model_->setAllowsURLs(shows);
}

QString ChapterEditor::rejection() const {
    // isVisibleTo() asks whether the label would show if the editor did, so the text is also
    // reported while the editor itself is hidden.
    return rejection_->isVisibleTo(this) ? rejection_->text() : QString();
}

void ChapterEditor::addChapter() {
    Chapters chapters = model_->chapters();
    // The namespace is spelled out because the member of the same name hides the free function.
    // The work is done on a copy, so the model gets the finished list in one step.
    vellumark::addChapter(chapters, duration_);
    model_->replaceChapters(std::move(chapters));
    // The new chapter starts after every other, so it is the last row: the keyboard goes there.
    const QModelIndex added =
        model_->index(model_->rowCount() - 1, model_->columnOf(ChapterTableModel::Column::picture));
    table_->setCurrentIndex(added);
    table_->scrollTo(added);
}

void ChapterEditor::sortChapters() {
    Chapters chapters = model_->chapters();
    vellumark::sortChapters(chapters);
    model_->replaceChapters(std::move(chapters));
}

// Null when the chapter is gone. The pointer leads into the model's list, so use it before the
// next edit and do not store it.
const ChapterMark* ChapterEditor::chapter(const UUID& id) const {
    const int row = model_->rowOf(id);
    return row < 0 ? nullptr : &model_->chapters()[std::size_t(row)];
}

// Returns at once while the menu stays open. The menu deletes itself on closing, so the caller
// must not delete it or use it after that. Outside the rows there is no menu and the result is
// null.
QMenu* ChapterEditor::showPictureMenu(int row, QPoint position) {
    if (row < 0 || row >= model_->rowCount()) return nullptr;
    const ChapterMark& mark = model_->chapters()[std::size_t(row)];
    // The menu's actions hold the id, as the row may belong to another chapter by the time one is
    // chosen.
    const UUID id = mark.id;
    auto* menu = new QMenu(table_);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu->addAction(tr("Choose Picture…")), &QAction::triggered, this,
            [this, id] { choosePicture(id); });
    QAction* remove = menu->addAction(tr("Remove Picture"));
    remove->setEnabled(mark.artwork.has_value());
    connect(remove, &QAction::triggered, this, [this, id] { editPicture(id, std::nullopt); });
    menu->popup(table_->viewport()->mapToGlobal(position));
    return menu;
}

void ChapterEditor::choosePicture(const UUID& chapter) {
    dialogs_.chooseFilesToOpen(this, tr("Choose a picture for the chapter."), {pictureFileFilter()},
                               [this, chapter](const QStringList& chosen) {
                                   // A cancelled dialog changes nothing and shows no message.
                                   if (chosen.isEmpty()) return;
                                   const QString path = chosen.first();
                                   // Only the path is captured, so the file is read in
                                   // offerPicture()'s worker thread and a slow disk does not hold
                                   // up the window.
                                   offerPicture(
                                       chapter, [path] { return readPictureFile(path); },
                                       unreadable(path));
                               });
}

QString ChapterEditor::unreadable(const QString& path) {
    return tr("“%1” could not be read as an image, so the chapter’s picture is unchanged.")
        .arg(QFileInfo(path).fileName());
}

// `obtainBytes` runs in a worker thread, so it must not touch widgets or the model. An empty one
// means there is nothing to read, and the offer is refused at once. Every offer that is settled
// here emits pictureOfferSettled(), whether taken or not.
void ChapterEditor::offerPicture(const UUID& chapter, std::function<Bytes()> obtainBytes,
                                 const QString& refusal) {
    if (!obtainBytes) {
        refuse(refusal);
        emit pictureOfferSettled();
        return;
    }
    // Raised here and lowered in the continuation, both on the editor's thread, so the count needs
    // no lock.
    ++pendingOffers_;
    QtConcurrent::run([obtain = std::move(obtainBytes)] {
        return coverFromBytes(obtain());
    }).then(this, [this, chapter, refusal](const std::optional<Artwork>& picture) {
        // `this` as the context brings the result back to the editor's thread, and the step is
        // dropped if the editor has been destroyed meanwhile.
        --pendingOffers_;
        if (!picture) {
            refuse(refusal);
        } else if (this->chapter(chapter)) {
            // Reached only if the chapter still exists; a picture for a chapter removed during
            // decoding is let go without a message. `this->` is needed because the parameter hides
            // the method chapter().
            rejection_->hide();
            editPicture(chapter, picture);
        }
        emit pictureOfferSettled();
    });
}

// Start times and pictures share this one label, so a new message replaces the one before. It
// stays until a start is accepted, a picture is taken or a new list is shown.
void ChapterEditor::refuse(const QString& sentence) {
    rejection_->setText(sentence);
    rejection_->show();
}

void ChapterEditor::editPicture(const UUID& id, std::optional<Artwork> picture) {
    const ChapterMark* mark = chapter(id);
    // An equal picture, or removing one where there is none, makes no undo step.
    if (!mark || mark->artwork == picture) return;
    auto* edit = new ChapterPictureEdit(*model_, id, mark->artwork, std::move(picture));
    // The hook has to run before the push, because pushing carries out the command together with
    // the children the hook gave it. Removing a picture does not call it.
    if (edit->setsPicture() && pictureEditHook_) pictureEditHook_(edit);
    // The stack owns the command from here on, so `edit` must not be used afterwards.
    undo_->push(edit); // does it
}

namespace {

// Episodes and folders dropped on the grid are for the window, which opens them.
bool opensEpisodes(const QMimeData* mime) {
    // Only the first URL decides: a folder followed by an image goes to the window. A web address
    // does not, so handleDrag() gets to answer it.
    if (!mime || !mime->hasUrls() || mime->urls().isEmpty()) return false;
    const QUrl first = mime->urls().first();
    if (!first.isLocalFile()) return false;
    const QFileInfo file(first.toLocalFile());
    return file.isDir() || isAudioFileName(file.fileName());
}

} // namespace

// Returns true when the event is used up here, which keeps the table's own drag handling from
// running.
bool ChapterEditor::handleDrag(QEvent* event) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove ||
        event->type() == QEvent::Drop) {
        // The cast holds for all three types, as Qt's drag enter and drag move events derive from
        // QDropEvent.
        if (opensEpisodes(static_cast<QDropEvent*>(event)->mimeData())) {
            delegate_->setDropRow(-1);
            event->ignore();
            return false; // on to the window
        }
    }
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Beside the rows indexAt() gives an invalid index, whose row is -1; that also clears the
        // delegate's drop row.
        const int row = table_->indexAt(drag->position().toPoint()).row();
        delegate_->setDropRow(row);
        table_->viewport()->update();
        if (row >= 0)
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::DragLeave:
        delegate_->setDropRow(-1);
        table_->viewport()->update();
        return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        delegate_->setDropRow(-1);
        table_->viewport()->update();
        const int row = table_->indexAt(drop->position().toPoint()).row();
        // A drop beside the rows is used up without any effect.
        if (row < 0 || !drop->mimeData()) return true;
        drop->acceptProposedAction();
        const QMimeData& mime = *drop->mimeData();
        // Picks the sentence to show in case the drop yields no picture: this one for data without
        // a URL, one naming the file for a local file, and one about files on this computer for a
        // web address.
        QString refusal = tr("The dropped item is not an image, so the chapter’s picture is "
                             "unchanged.");
        if (mime.hasUrls() && !mime.urls().isEmpty()) {
            const QUrl url = mime.urls().first();
            refusal = url.isLocalFile() ? unreadable(url.toLocalFile())
                                        : tr("Only image files on this computer can be used, so "
                                             "the chapter’s picture is unchanged.");
        }
        // The mime data belongs to the drop event, so droppedPictureBytes() is called now, and
        // only the function it returns goes to the worker. The drop has been accepted by then, so
        // a failure shows up as the refusal.
        offerPicture(model_->chapters()[std::size_t(row)].id, droppedPictureBytes(mime), refusal);
        return true;
    }
    default:
        return false;
    }
}

// Sees events before the table and its viewport do; returning true keeps them from going further.
bool ChapterEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_->viewport()) {
        if (handleDrag(event)) return true;
        if (event->type() == QEvent::ContextMenu) {
            const QPoint at = static_cast<QContextMenuEvent*>(event)->pos();
            showPictureMenu(table_->indexAt(at).row(), at);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (watched == table_ && event->type() == QEvent::FocusIn && model_->rowCount() > 0 &&
        !table_->currentIndex().isValid()) {
        // Reached by Tab: the first row's picture cell becomes current, so the arrow keys and
        // the picture menu work at once and no text field opens by itself.
        table_->setCurrentIndex(
            model_->index(0, model_->columnOf(ChapterTableModel::Column::picture)));
    }
    if (watched != table_ || event->type() != QEvent::KeyPress || !table_->currentIndex().isValid())
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const int row = table_->currentIndex().row();
    // Without a mouse: Delete or Backspace removes the chapter of the current row, Return edits
    // its current cell (or plays from the chapter in the play cell), and the menu key and
    // Shift+F10 open its picture menu.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        model_->columnKind(table_->currentIndex().column()) == ChapterTableModel::Column::play) {
        // Tested ahead of the editing keys below. In a disabled play cell Return is still used up,
        // it just plays nothing.
        if (model_->flags(table_->currentIndex()) & Qt::ItemIsEnabled)
            playFrom(model_->chapters()[std::size_t(row)].start);
        return true;
    }
    if (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) {
        removeChapter(row);
        return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
        (model_->flags(table_->currentIndex()) & Qt::ItemIsEditable)) {
        table_->edit(table_->currentIndex());
        return true;
    }
    if (key->key() == Qt::Key_Menu ||
        (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
        // visualRect() and showPictureMenu() both use viewport coordinates, so the menu opens
        // right under the cell.
        const QRect cell = table_->visualRect(table_->currentIndex());
        showPictureMenu(row, cell.bottomLeft());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ChapterEditor::removeChapter(int row) {
    // Pushing removes the chapter at once, so the row count below is already the new one. Removing
    // row 1 of 4 stays on row 1, the next chapter; removing row 3 of 4 goes to min(3, 2) = 2. An
    // emptied list gets no current cell.
    undo_->push(new ChapterRemoval(*model_, row));
    // The keyboard stays on the row that took the removed one's place, in its picture cell,
    // where no text field opens by itself.
    if (model_->rowCount() > 0)
        table_->setCurrentIndex(
            model_->index(std::min(row, model_->rowCount() - 1),
                          model_->columnOf(ChapterTableModel::Column::picture)));
}

void ChapterEditor::sizeColumns() {
    QHeaderView* header = table_->horizontalHeader();
    // All columns stretch first and the narrow ones are then fixed, so the remaining columns share
    // the width that is left.
    header->setSectionResizeMode(QHeaderView::Stretch);
    const auto fixed = [&](ChapterTableModel::Column kind, int width) {
        // Looked up by kind on every call, because a column's position depends on which columns
        // the model shows.
        const int column = model_->columnOf(kind);
        header->setSectionResizeMode(column, QHeaderView::Fixed);
        header->resizeSection(column, width);
    };
    fixed(ChapterTableModel::Column::play, playWidth);
    table_->setColumnHidden(model_->columnOf(ChapterTableModel::Column::play),
                            audioPath_.isEmpty());
    fixed(ChapterTableModel::Column::start, startWidth);
    fixed(ChapterTableModel::Column::picture, pictureWidth);
    fixed(ChapterTableModel::Column::remove, 32);
}

// Has to follow any change in the number of rows, since the table's height is fixed to fit them.
// With 3 rows it is the header, 3 row heights and the frame; with 30 rows it stops at 12 row
// heights and the rest scrolls. Multiplying works because all rows keep the default height.
void ChapterEditor::refreshLayout() {
    const int rows = model_->rowCount();
    empty_->setVisible(rows == 0);
    table_->setVisible(rows > 0);
    // A single chapter has nothing to be sorted against.
    sortButton_->setVisible(rows >= 2);
    const int rowHeight = table_->verticalHeader()->defaultSectionSize();
    const int shown = std::min(rows, visibleRowsAtMost);
    table_->setFixedHeight(table_->horizontalHeader()->sizeHint().height() + shown * rowHeight +
                           2 * table_->frameWidth());
}

} // namespace vellumark
