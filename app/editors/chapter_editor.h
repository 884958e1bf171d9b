#pragma once

#include "editors/chapter_table_model.h"
#include "records/chapter_mark.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QUndoCommand;
class QUndoStack;

namespace vellumark {

class AudioPlayback;
class ChapterFieldDelegate;
class ChapterTableModel;
class Dialogs;
class CoverThumbnails;
class EpisodeWaveform;
class WaveformStrip;

// The chapter grid of an episode: start times as clock text, pictures, titles, links (where
// the format keeps them), delete, "Add Chapter", "Sort by Time" and the chapter file buttons.
// One table view, so long audiobooks stay quick. A picture is set by dropping an image on a
// row or from the row's context menu (also on the menu key and Shift+F10); each picture change
// is one step of the grid's undo history (Ctrl+Z, Ctrl+Shift+Z).
//
// Given the episode's audio, a waveform strip above the grid shows every chapter start as a
// marker that can be dragged (one undoable step per drag), and the episode plays from the play
// head (Space, the Play button) or from a chapter's start (the row's play cell); "Set Start to
// Play Head" and "Add Chapter at Play Head" place chapters by ear.
class ChapterEditor : public QWidget {
    Q_OBJECT
public:
    // `dialogs` ask for picture files.
    ChapterEditor(Dialogs& dialogs, bool allowsURLs, std::optional<std::int64_t> duration,
                  QWidget* parent = nullptr);

    // Shows a list set from outside (a revert, a template); emits nothing. A different list
    // starts the undo history afresh.
    void setChapters(const Chapters& chapters);
    // Shows and edits `source`'s chapters (an episode's) in place from now on.
    void attachChapters(ChapterSource source);
    // The attached source's chapters changed other than through the grid (a revert, a
    // template, an import): shown afresh, with a new undo history.
    void chaptersChangedOutside();
    const Chapters& chapters() const;
    // Shows or hides the link column.
    void setShowsLinks(bool shows);
    // Shows the waveform of the audio at `path` above the grid, and lets it play.
    void setAudio(const QString& path);

    QTableView* table() const { return table_; }
    ChapterTableModel* model() const { return model_; }
    CoverThumbnails* thumbnails() const { return thumbnails_; }
    QUndoStack* undoStack() const { return undo_; }
    // Null until setAudio().
    WaveformStrip* strip() const { return strip_; }
    EpisodeWaveform* waveform() const { return waveform_; }
    AudioPlayback* playback() const { return playback_; }
    QPushButton* playButton() const { return playButton_; }
    QLabel* timeLabel() const { return time_; }
    QAction* playAction() const { return playAction_; }
    QAction* setStartAction() const { return setStartAction_; }
    QAction* addAtPlayHeadAction() const { return addAtPlayHeadAction_; }
    // The text telling why a typed start or an offered picture was turned away, empty when none
    // is shown.
    QString rejection() const;
    // Whether an offered picture is still being read or converted.
    bool isBusy() const { return pendingOffers_ > 0; }

    void addChapter();
    void sortChapters();
    // Plays from the play head, or stops playing.
    void togglePlay();
    void playFrom(std::int64_t ms);
    // The current row's chapter starts at the play head (the first chapter keeps 0:00).
    void setStartToPlayHead();
    void addChapterAtPlayHead();
    // The row's picture menu ("Choose Picture…", "Remove Picture"), shown at `position` in the
    // table's viewport; the menu is returned so it can be closed.
    QMenu* showPictureMenu(int row, QPoint position);

    // Called with every picture edit that sets a picture, before it is done: commands made with
    // it as parent are done and undone along with it.
    using PictureEditHook = std::function<void(QUndoCommand* edit)>;
    void setPictureEditHook(PictureEditHook hook) { pictureEditHook_ = std::move(hook); }

signals:
    void chaptersEdited(const Chapters& chapters);
    // "Import Chapters…" and "Export Chapters…": the file work belongs to the episode.
    void importRequested();
    void exportRequested();
    // An offered picture was taken or turned away.
    void pictureOfferSettled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Dialogs& dialogs_;
    void showNewList();
    void refreshLayout();
    void sizeColumns();
    // Removes the chapter of `row` as one undoable step.
    void removeChapter(int row);
    bool handleDrag(QEvent* event);
    void choosePicture(const UUID& chapter);
    // Takes the bytes as the chapter's picture by the cover's rules, or shows `refusal` when
    // they are no image.
    void offerPicture(const UUID& chapter, std::function<Bytes()> obtainBytes,
                      const QString& refusal);
    static QString unreadable(const QString& path);
    void refuse(const QString& sentence);
    void editPicture(const UUID& chapter, std::optional<Artwork> picture);
    const ChapterMark* chapter(const UUID& id) const;
    void makePlayControls();
    void showMarkers();
    void showPlayHead(std::int64_t ms);
    void showPlaying(bool playing);
    void dragMarker(int index, std::int64_t ms);
    void endMarkerDrag(std::optional<std::int64_t> droppedAt);

    std::optional<std::int64_t> duration_;
    ChapterTableModel* model_;
    CoverThumbnails* thumbnails_;
    ChapterFieldDelegate* delegate_ = nullptr;
    QUndoStack* undo_;
    QTableView* table_;
    QLabel* empty_;
    QLabel* rejection_;
    QPushButton* sortButton_ = nullptr;
    PictureEditHook pictureEditHook_;
    QString audioPath_;
    EpisodeWaveform* waveform_ = nullptr;
    WaveformStrip* strip_ = nullptr;
    AudioPlayback* playback_ = nullptr;
    QPushButton* playButton_ = nullptr;
    QLabel* time_ = nullptr;
    QAction* playAction_ = nullptr;
    QAction* setStartAction_ = nullptr;
    QAction* addAtPlayHeadAction_ = nullptr;
    // The chapter whose marker is being dragged, and its start before the drag.
    struct MarkerDrag {
        UUID chapter;
        std::int64_t from = 0;
    };
    std::optional<MarkerDrag> markerDrag_;
    int pendingOffers_ = 0;
    int rowBeforeReset_ = -1; // the keyboard's row while the list is replaced
};

} // namespace vellumark
