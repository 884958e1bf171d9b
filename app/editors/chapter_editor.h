#pragma once

#include "editors/chapter_table_model.h"
#include "records/chapter_mark.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QUndoCommand;
class QUndoStack;

namespace vellumark {

class ChapterFieldDelegate;
class ChapterTableModel;
class Dialogs;
class CoverThumbnails;

// The chapter grid of an episode: start times as clock text, pictures, titles, links (where
// the format keeps them), delete, "Add Chapter", "Sort by Time" and the chapter file buttons.
// One table view, so long audiobooks stay quick. A picture is set by dropping an image on a
// row or from the row's context menu (also on the menu key and Shift+F10); each picture change
// is one step of the grid's undo history (Ctrl+Z, Ctrl+Shift+Z).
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

    QTableView* table() const { return table_; }
    ChapterTableModel* model() const { return model_; }
    CoverThumbnails* thumbnails() const { return thumbnails_; }
    QUndoStack* undoStack() const { return undo_; }
    // The text telling why a typed start or an offered picture was turned away, empty when none
    // is shown.
    QString rejection() const;
    // Whether an offered picture is still being read or converted.
    bool isBusy() const { return pendingOffers_ > 0; }

    void addChapter();
    void sortChapters();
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
    int pendingOffers_ = 0;
    int rowBeforeReset_ = -1; // the keyboard's row while the list is replaced
};

} // namespace vellumark
