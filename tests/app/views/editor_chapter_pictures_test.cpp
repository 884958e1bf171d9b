/*
 * Drives pictures in the chapter grid as a user would, with synthetic drops and key presses on
 * shown widgets, then checks the chapters, undo stack, messages and painted pixels. PictureGrid
 * holds a ChapterEditor alone, while OpenEpisode puts one inside an EpisodeEditor over a copied
 * sample, where a picture also affects the dirty state and the QuickTime box. An offered picture
 * is taken or refused from the event loop, so a drop or a chosen file must be followed by settle()
 * before its result is read. Thumbnails have their own wait, and keyboard tests activate the
 * window first.
 */
#include "editor_test_support.h"
#include "editors/chapter_editor.h"
#include "editors/chapter_table_model.h"
#include "editors/episode_editor.h"
#include "fake_platform.h"
#include "model/episode.h"
#include "test_support.h"
#include "widgets/cover_decoding.h"
#include "widgets/cover_thumbnails.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QUndoStack>
#include <gtest/gtest.h>

namespace vellumark {
namespace {

namespace fs = std::filesystem;
using Column = ChapterTableModel::Column;

// An image of one colour, so a painted thumbnail can be told by its pixels.
Bytes solidImage(QColor colour, int width, int height, const char* format) {
    // Encoding happens in memory, so the same bytes can be written to a file for a drop and later
    // compared with what the chapter stored.
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return Bytes(data.begin(), data.end());
}

// Starts are in milliseconds. With three rows, a picture put on row 1 has a neighbour on either
// side that must stay without one.
Chapters threeChapters() {
    return {{0, std::nullopt, "Intro"},
            {60'000, std::nullopt, "Main"},
            {90'000, std::nullopt, "Outro"}};
}

bool hasPicture(const ChapterMark& mark) {
    return mark.artwork.has_value();
}

// Drops `mime` on the title cell of `row` as a user would at the end of a drag.
void dropOnRow(ChapterEditor& editor, int row, QMimeData* mime) {
    // visualRect() gives viewport coordinates, so both events go to the viewport and not to the
    // table itself. The enter event precedes the drop, as in a real drag, which gives the grid its
    // chance to accept the data.
    QTableView* table = editor.table();
    const QModelIndex cell = editor.model()->index(row, editor.model()->columnOf(Column::title));
    const QPoint point = table->visualRect(cell).center();
    QDragEnterEvent enter(point, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &enter);
    QDropEvent drop(QPointF(point), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(table->viewport(), &drop);
}

// Waits until every offered picture was taken or turned away.
void settle(ChapterEditor& editor) {
    // Waits at most 200 × 50 ms, about 10 s. A signal sent before the spy exists costs one 50 ms
    // turn at worst, because isBusy() is asked again each time round.
    for (int i = 0; i < 200 && editor.isBusy(); ++i)
        QSignalSpy(&editor, &ChapterEditor::pictureOfferSettled).wait(50);
    // A fatal assertion leaves only this helper: the calling test is marked as failed but goes on
    // to its next line.
    ASSERT_FALSE(editor.isBusy());
}

void settleThumbnails(ChapterEditor& editor) {
    // Polls for up to about 2 s. The events processed afterwards let a repaint that is already
    // queued run before the caller looks at the grid.
    for (int i = 0; i < 200 && editor.thumbnails()->isBusy(); ++i) QTest::qWait(10);
    ASSERT_FALSE(editor.thumbnails()->isBusy());
    QApplication::processEvents();
}

// Keys go through the window as typed, so the grid's shortcuts see them.
void focusGrid(ChapterEditor& editor, int row, Column column) {
    // Shortcuts fire only in the active window, so activation is awaited before the table gets
    // focus. The current cell is set last, since it decides which row a key press acts on.
    editor.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.window()));
    editor.table()->setFocus();
    editor.table()->setCurrentIndex(editor.model()->index(row, editor.model()->columnOf(column)));
}

QMenu* openMenu() {
    // Null when no popup is open or the popup is no QMenu, so callers assert the result before
    // using it.
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

// Waits until the menu is gone and its window handed activation back.
void waitUntilClosed(QMenu* menu) {
    // The QPointer turns null when the menu object is destroyed, so this waits for its deletion
    // and not just for its hiding. An item triggered from code leaves the popup open, hence the
    // close() here.
    QPointer<QMenu> open(menu);
    if (menu->isVisible()) menu->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return open.isNull(); }));
}

// Matches the whole text, including the “…” of items that open a panel, and returns null when
// there is no such item.
QAction* menuItem(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions())
        if (action->text() == text) return action;
    return nullptr;
}

// The editor keeps company with a fake desktop and a temporary folder declared before it, so both
// outlive it. The spy comes after the editor it watches and is destroyed first.
struct PictureGrid {
    test::TemporaryFolder folder;
    FakeDesktop platform;
    ChapterEditor editor{platform, true, std::nullopt};
    QSignalSpy edited{&editor, &ChapterEditor::chaptersEdited};

    explicit PictureGrid(const Chapters& chapters = threeChapters()) {
        // Loading chapters must not count as an edit: the tests expect `edited` to hold exactly
        // the changes made after construction, which is zero for a refused drop.
        editor.setChapters(chapters);
        editor.resize(600, 400);
        editor.show();
    }
    fs::path file(const std::string& name, ByteView bytes) {
        test::writeFile(folder / name, bytes);
        return folder / name;
    }
    const Chapters& chapters() const { return editor.chapters(); }
    // What assistive technology reads for a cell.
    QString accessibleName(int row, Column column) const {
        // Goes through the accessibility interfaces and not the model's data, so it also covers
        // the path from the table to its cell. A missing interface or cell gives a text that no
        // expectation matches, and the test fails without a crash.
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(editor.table());
        QAccessibleInterface* cell =
            table && table->tableInterface()
                ? table->tableInterface()->cellAt(row, editor.model()->columnOf(column))
                : nullptr;
        return cell ? cell->text(QAccessible::Name) : QString("(no cell)");
    }
};

// PNG and JPEG files are stored byte for byte, while TIFF and HEIC ones are converted to JPEG. The
// test name's rules show in two values per case: the MIME type stored and whether the bytes
// survived.
TEST(ChapterPictures, ADroppedImageBecomesThatRowsPictureByTheCoversRules) {
    const Bytes png = solidImage(Qt::red, 40, 30, "PNG");
    const Bytes jpeg = solidImage(Qt::red, 40, 30, "JPEG");
    struct Case {
        const char* name;
        Bytes bytes;
        const char* mime;
        bool keptAsIs;
    };
    const Case cases[] = {
        {"a.png", png, "image/png", true},
        {"b.jpg", jpeg, "image/jpeg", true},
        {"c.tiff", solidImage(Qt::red, 40, 30, "TIFF"), "image/jpeg", false},
        {"d.heic", test::readFile(fs::path(VELLUMARK_TEST_DATA) / "cover-64x48.heic"), "image/jpeg",
         false},
    };
    for (const Case& c : cases) {
        // A new grid per case starts the counters at zero, so one drop has to give exactly one
        // edit signal and one undo step.
        PictureGrid grid;
        dropOnRow(grid.editor, 1, test::fileDrop({grid.file(c.name, c.bytes)}));
        settle(grid.editor);
        ASSERT_TRUE(hasPicture(grid.chapters()[1])) << c.name;
        EXPECT_FALSE(hasPicture(grid.chapters()[0]) || hasPicture(grid.chapters()[2])) << c.name;
        EXPECT_EQ(grid.chapters()[1].artwork->mime, c.mime) << c.name;
        // Compares two booleans, so it works both ways: a kept image must equal the file's bytes,
        // and a converted one must differ from them.
        EXPECT_EQ(test::coverBytes(*grid.chapters()[1].artwork) == c.bytes, c.keptAsIs) << c.name;
        EXPECT_EQ(grid.edited.size(), 1) << c.name;
        EXPECT_EQ(grid.editor.undoStack()->count(), 1) << c.name;
        EXPECT_EQ(grid.editor.rejection(), "");
        EXPECT_EQ(grid.accessibleName(1, Column::picture), "Picture");
        EXPECT_EQ(grid.accessibleName(0, Column::picture), "No picture");
    }
}

TEST(ChapterPictures, WhatIsNoImageChangesNothingAndSaysSo) {
    struct Case {
        const char* what;
        // A function, because most of these drops need a path in the folder of a grid that is
        // created later, inside the loop.
        std::function<QMimeData*(PictureGrid&)> drop;
        QString sentence;
    };
    const auto text = test::bytesOf("not a picture");
    const Case cases[] = {
        {"a text file", [&](PictureGrid& g) { return test::fileDrop({g.file("notes.txt", text)}); },
         "“notes.txt” could not be read as an image, so the chapter’s picture is unchanged."},
        {"a missing file", [](PictureGrid& g) { return test::fileDrop({g.folder / "gone.png"}); },
         "“gone.png” could not be read as an image, so the chapter’s picture is unchanged."},
        {"a web address",
         [](PictureGrid&) {
             // This URL names no local file, so it is refused with a different sentence from that
             // of a local file which can't be read.
             auto* mime = new QMimeData;
             mime->setUrls({QUrl("https://example.com/a.png")});
             return mime;
         },
         "Only image files on this computer can be used, so the chapter’s picture is "
         "unchanged."},
        {"plain text",
         [](PictureGrid&) {
             auto* mime = new QMimeData;
             mime->setText("hello");
             return mime;
         },
         "The dropped item is not an image, so the chapter’s picture is unchanged."},
    };
    for (const Case& c : cases) {
        Chapters chapters = threeChapters();
        // The row starts with a blue picture. On an empty row, a refusal that wrongly cleared the
        // picture would look the same as one that left it alone.
        chapters[1].artwork = Artwork(solidImage(Qt::blue, 8, 8, "PNG"));
        PictureGrid grid(chapters);
        // Drag events only borrow their data, so the case owns it until the offer has settled.
        std::unique_ptr<QMimeData> mime(c.drop(grid));
        dropOnRow(grid.editor, 1, mime.get());
        settle(grid.editor);
        EXPECT_EQ(grid.chapters(), chapters) << c.what;
        EXPECT_EQ(grid.edited.size(), 0) << c.what;
        EXPECT_EQ(grid.editor.undoStack()->count(), 0) << c.what;
        EXPECT_EQ(grid.editor.rejection(), c.sentence) << c.what;
    }
}

TEST(ChapterPictures, TheRowMenuOpensFromTheKeyboardAndEachChangeIsOneUndoStep) {
    PictureGrid grid;
    const Bytes png = solidImage(Qt::red, 40, 30, "PNG");
    // One answer is queued, for the first file panel. When the item is triggered again below, no
    // further answer is there, and this stands for a cancelled panel.
    grid.platform.filesToOpen.push_back({test::qPath(grid.file("shot.png", png))});
    focusGrid(grid.editor, 2, Column::picture);

    QTest::keyClick(grid.editor.table(), Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(menuItem(menu, "Remove Picture")->isEnabled()); // nothing to remove yet
    // In a menu with nothing highlighted, Down goes to the first item that can be chosen. Return
    // triggers it, and the recorded open panel proves that it was the one for choosing a picture.
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
    waitUntilClosed(menu);
    settle(grid.editor);
    ASSERT_EQ(grid.platform.openPanels.size(), 1u);
    EXPECT_EQ(grid.platform.openPanels[0].nameFilters,
              QStringList{"JPEG or PNG images (*.jpg *.jpeg *.png)"});
    ASSERT_TRUE(hasPicture(grid.chapters()[2]));
    EXPECT_EQ(test::coverBytes(*grid.chapters()[2].artwork), png);

    // The menu key opens the same menu; a cancelled panel changes nothing.
    QTest::keyClick(grid.editor.table(), Qt::Key_Menu);
    menu = openMenu();
    ASSERT_TRUE(menu);
    menuItem(menu, "Choose Picture…")->trigger();
    waitUntilClosed(menu);
    settle(grid.editor);
    EXPECT_TRUE(hasPicture(grid.chapters()[2]));

    QTest::keyClick(grid.editor.table(), Qt::Key_Menu);
    menu = openMenu();
    ASSERT_TRUE(menu && menuItem(menu, "Remove Picture")->isEnabled());
    // Removal needs no settle(): it offers no picture, so the chapter is read as soon as the menu
    // has gone.
    menuItem(menu, "Remove Picture")->trigger();
    waitUntilClosed(menu);
    EXPECT_FALSE(hasPicture(grid.chapters()[2]));

    // Edits of other fields in between stay when a picture step is undone.
    grid.editor.model()->setData(
        grid.editor.model()->index(2, grid.editor.model()->columnOf(Column::title)), "Finale",
        Qt::EditRole);
    // The stack now holds two steps, choosing and removing; the title edit isn't one. The first
    // undo therefore brings the picture back and leaves “Finale”, the second takes the picture
    // away again, and the redo repeats the choice.
    focusGrid(grid.editor, 2, Column::picture);
    QTest::keyClick(grid.editor.table(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(hasPicture(grid.chapters()[2]));
    EXPECT_EQ(grid.chapters()[2].title, "Finale");
    QTest::keyClick(grid.editor.table(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(hasPicture(grid.chapters()[2]));
    QTest::keyClick(grid.editor.table(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(hasPicture(grid.chapters()[2]));
}

TEST(ChapterPictures, ReachedByTabTheGridHasAPictureCellCurrentAndItsMenuOpensAtOnce) {
    PictureGrid grid;
    grid.editor.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(grid.editor.window()));
    // Focus and current cell are cleared first, so that setFocus() is a real change of focus with
    // Tab as its reason. The grid then has to pick row 0's picture cell itself, without opening a
    // field that would swallow the next keys.
    grid.editor.table()->clearFocus();
    grid.editor.table()->setCurrentIndex({});
    grid.editor.table()->setFocus(Qt::TabFocusReason);
    const QModelIndex current = grid.editor.table()->currentIndex();
    EXPECT_EQ(current.row(), 0);
    EXPECT_EQ(current.column(), grid.editor.model()->columnOf(Column::picture));
    EXPECT_FALSE(grid.editor.table()->isPersistentEditorOpen(current));

    QTest::keyClick(grid.editor.table(), Qt::Key_Down);
    QTest::keyClick(grid.editor.table(), Qt::Key_F10, Qt::ShiftModifier);
    QMenu* menu = openMenu();
    ASSERT_TRUE(menu);
    waitUntilClosed(menu);
    // The menu belonged to the row reached with Down, and closing it leaves that row current.
    EXPECT_EQ(grid.editor.table()->currentIndex().row(), 1);
}

TEST(ChapterPictures, ThumbnailsAreDecodedOnceAtTheirSizeAndPainted) {
    // Straight to a square of the asked side, whatever the image's shape and format.
    for (const Bytes& image :
         {solidImage(Qt::red, 3000, 2000, "JPEG"), solidImage(Qt::red, 20, 10, "PNG"),
          test::readFile(fs::path(VELLUMARK_TEST_DATA) / "cover-64x48.heic")})
        EXPECT_EQ(decodeThumbnail(image, 32).size(), QSize(32, 32));
    // Bytes that can't be decoded give a null image.
    EXPECT_TRUE(decodeThumbnail(test::bytesOf("no image"), 32).isNull());

    // 300 chapters sharing one picture hold one thumbnail.
    Chapters book;
    const Artwork red(solidImage(Qt::red, 600, 600, "JPEG"));
    for (int i = 0; i < 300; ++i) {
        book.emplace_back(i * 60'000, std::nullopt, "Part");
        // Even rows share one picture and odd rows have none, so rows 0 and 1 cover both looks in
        // a single grab.
        if (i % 2 == 0) book.back().artwork = red;
    }
    PictureGrid grid(book);
    grid.editor.table()->viewport()->grab(); // asks for the visible rows' thumbnails
    settleThumbnails(grid.editor);
    // One 32 × 32 thumbnail at 4 bytes a pixel is 4,096 bytes. A copy for each visible row with
    // the picture would show up here as a multiple of that.
    EXPECT_EQ(grid.editor.thumbnails()->memoryBytes(), std::size_t(32 * 32 * 4));

    // The picture shows in its cell; a chapter without one has an empty cell.
    const QImage shot = grid.editor.table()->viewport()->grab().toImage();
    const auto middle = [&](int row) {
        const QModelIndex cell =
            grid.editor.model()->index(row, grid.editor.model()->columnOf(Column::picture));
        return shot.pixelColor(grid.editor.table()->visualRect(cell).center());
    };
    // The picture went through JPEG and was scaled, so its red is checked against limits and not
    // for an exact value.
    EXPECT_GT(middle(0).red(), 200);
    EXPECT_LT(middle(0).green(), 60);
    // In a cell without a picture, the centre has the same colour as a point 2 pixels in from its
    // corner: nothing but background is painted.
    EXPECT_EQ(middle(1), shot.pixelColor(grid.editor.table()
                                             ->visualRect(grid.editor.model()->index(
                                                 1, grid.editor.model()->columnOf(Column::picture)))
                                             .topLeft() +
                                         QPoint(2, 2)));

    // Dropped with the last chapter that showed it.
    Chapters none = book;
    for (ChapterMark& mark : none) mark.artwork.reset();
    grid.editor.setChapters(none);
    EXPECT_EQ(grid.editor.thumbnails()->memoryBytes(), 0u);
}

// An episode opened from a copy of a sample file, with the editor built for it.
struct OpenEpisode {
    test::TemporaryFolder folder;
    FakeDesktop platform;
    std::shared_ptr<Episode> episode;
    std::unique_ptr<EpisodeEditor> editor;

    explicit OpenEpisode(const fs::path& sample) {
        // The tests work on a copy in the temporary folder, so the shared sample stays as it is.
        fs::copy_file(sample, folder / sample.filename());
        episode = std::make_shared<Episode>(test::qPath(folder / sample.filename()));
        editor = std::make_unique<EpisodeEditor>(platform.workspace, episode);
        editor->resize(720, 900);
        editor->show();
    }
    ChapterEditor& grid() const { return *editor->chapterEditor(); }
    void dropPicture(int row) {
        const fs::path png = folder / "picture.png";
        // The image is written on the first call and used again by later ones, so repeated drops
        // offer the same file.
        if (!fs::exists(png)) test::writeFile(png, solidImage(Qt::red, 40, 30, "PNG"));
        dropOnRow(grid(), row, test::fileDrop({png}));
        settle(grid());
    }
    // Reads the headers as shown, since the link column is absent from the model, not hidden, when
    // links can't be stored.
    bool showsLinks() const {
        QStringList headers;
        for (int column = 0; column < grid().model()->columnCount(); ++column)
            headers
                << grid().model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        return headers.contains("Link");
    }
};

TEST(ChapterPictures, AnEpisodeTakesThePictureAsOneEditThatUndoAndRevertTakeBack) {
    OpenEpisode mp3(test::fixturePath("mp3-ffmpeg-chapters.mp3"));
    ASSERT_GE(mp3.episode->tags().chapters.size(), 2u);
    mp3.dropPicture(1);
    ASSERT_TRUE(hasPicture(mp3.episode->tags().chapters[1]));
    EXPECT_TRUE(mp3.episode->isDirty());

    focusGrid(mp3.grid(), 1, Column::picture);
    QTest::keyClick(mp3.grid().table(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(hasPicture(mp3.episode->tags().chapters[1]));
    // Undoing the only change makes the episode clean again, so its dirty state doesn't just
    // remember that something was once edited.
    EXPECT_FALSE(mp3.episode->isDirty());

    mp3.dropPicture(1);
    mp3.editor->revertButton()->click();
    EXPECT_FALSE(hasPicture(mp3.episode->tags().chapters[1]));
    EXPECT_FALSE(mp3.episode->isDirty());
    EXPECT_EQ(mp3.grid().undoStack()->count(), 0); // nothing left to undo on the file's list
}

// The box is ticked by the file's own track, unticked by hand, ticked by a dropped picture, and
// then follows undo and redo. What undo restores is the box's state before the drop, so the test
// runs the drop once with the box off and once with it on.
TEST(ChapterPictures, OnAnM4BAPictureTicksTheQuickTimeBoxWhichShowsLinks) {
    OpenEpisode m4b(fs::path(VELLUMARK_TEST_DATA) / "m4b-ffmpeg-qtchapters.m4b");
    ASSERT_FALSE(m4b.episode->tags().chapters.empty());
    auto* box = test::buttonNamed<QCheckBox>(*m4b.editor, "Also write a QuickTime chapter track");
    auto* note = m4b.editor->findChild<QLabel*>("chapterPicturesNote");
    ASSERT_TRUE(box && note);
    EXPECT_TRUE(box->isChecked() && m4b.showsLinks()); // the file has a track
    // isVisibleTo() asks whether the note would show if the editor did, so the answer doesn't
    // depend on the window's own state.
    EXPECT_FALSE(note->isVisibleTo(m4b.editor.get()));

    box->click(); // off means off: the track goes on save, and with it the links
    EXPECT_FALSE(m4b.showsLinks());
    EXPECT_EQ(m4b.episode->saveOptions().quickTimeChapters, SaveOptions::QuickTimeChapters::remove);

    m4b.dropPicture(0);
    ASSERT_TRUE(hasPicture(m4b.episode->tags().chapters[0]));
    EXPECT_TRUE(box->isChecked() && m4b.episode->writeQuickTimeChapters() && m4b.showsLinks());
    EXPECT_TRUE(note->isVisibleTo(m4b.editor.get()));
    EXPECT_EQ(note->text(), "Chapter pictures are saved in the QuickTime chapter track.");
    box->click(); // unticked by hand, the note says what that costs
    EXPECT_EQ(note->text(), "Chapter pictures are saved only in the QuickTime chapter track: "
                            "without it, they are not saved.");
    // Ticked again by hand, so that the undo below has a tick to take away.
    box->click();

    // Undone, the picture takes its tick with it.
    m4b.grid().undoStack()->undo();
    EXPECT_FALSE(hasPicture(m4b.episode->tags().chapters[0]));
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(note->isVisibleTo(m4b.editor.get()));
    m4b.grid().undoStack()->redo();
    EXPECT_TRUE(box->isChecked());

    // With the box on already, a picture leaves it alone.
    m4b.editor->revertButton()->click();
    // Revert returns to what the file holds, a chapter track, so the box is ticked before the
    // second drop. That drop has no tick of its own, and its undo leaves the box on.
    EXPECT_TRUE(box->isChecked());
    m4b.dropPicture(0);
    m4b.grid().undoStack()->undo();
    EXPECT_TRUE(box->isChecked());
    EXPECT_FALSE(m4b.episode->isDirty());
}

} // namespace
} // namespace vellumark
