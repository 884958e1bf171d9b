// Files dropped on the window: sorted by name, templates stored silently, the rest opened.
#include "editors/chapter_editor.h"
#include "editors/episode_editor.h"
#include "shell_fixture.h"
#include "widgets/dropped_files.h"
#include "workspace_waits.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QTableView>

namespace vellumark::test {
namespace {

// Sends Qt's drag events straight to the window, so no real drag is needed. drop() goes through
// dragOver() first, as Qt sends a drag enter before a drop, and both events share the one set of
// data held in dragData.
class DropTest : public ShellTest {
protected:
    QMimeData* urlsOf(const QStringList& paths) {
        auto* data = new QMimeData;
        QList<QUrl> urls;
        for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
        // The fixture owns the data and the caller gets a borrowed pointer. The next call deletes
        // it, so it must not be kept.
        dragData.reset(data);
        return data;
    }

    void dragOver(const QStringList& paths) {
        QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, urlsOf(paths), Qt::LeftButton, {});
        QApplication::sendEvent(&window(), &enter);
        accepted = enter.isAccepted();
    }

    void drop(const QStringList& paths) {
        dragOver(paths);
        QDropEvent dropped(QPointF(600, 400), Qt::CopyAction, dragData.get(), Qt::LeftButton, {});
        QApplication::sendEvent(&window(), &dropped);
        QApplication::processEvents();
        // Files are opened in the background, so the tests may look at the lists only after the
        // workspace has settled.
        EXPECT_TRUE(settle(workspace()));
    }

    // Drop events do not own their data, so it has to outlive them here.
    std::unique_ptr<QMimeData> dragData;
    bool accepted = false;
};

TEST_F(DropTest, HighlightOnlyWhileAnAcceptedDragIsOver) {
    EXPECT_FALSE(window().dropHighlighted());
    auto* text = new QMimeData;
    text->setText("no files here");
    dragData.reset(text);
    QDragEnterEvent plain(QPoint(10, 10), Qt::CopyAction, text, Qt::LeftButton, {});
    QApplication::sendEvent(&window(), &plain);
    EXPECT_FALSE(plain.isAccepted());
    EXPECT_FALSE(window().dropHighlighted());

    // No file is made at this path: the test expects a local file URL to be enough for the window
    // to accept the drag.
    dragOver({"/tmp/x.mp3"});
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(window().dropHighlighted());
    QDragLeaveEvent leave;
    QApplication::sendEvent(&window(), &leave);
    EXPECT_FALSE(window().dropHighlighted());
}

TEST_F(DropTest, OpensInCodePointOrderOfTheNames) {
    const QString b = sampleMP3(folder, "b.mp3");
    const QString upperA = sampleM4A(folder, "A.m4a");
    const QString a = sampleMP3(folder, "a.mp3");
    // Given as b, A, a and expected as A, a, b, since the code points are 65, 97 and 98. The
    // capital goes first because of its code, not because case is ignored.
    drop({b, upperA, a});
    EXPECT_FALSE(window().dropHighlighted());
    EXPECT_EQ(episodeNames(), (QStringList{"A.m4a", "a.mp3", "b.mp3"}));
}

TEST_F(DropTest, DigitsAreNotCountedAsNumbers) {
    // Compared character by character: after "ep", '1' comes before '2', so ep10 precedes ep2.
    drop({sampleMP3(folder, "ep2.mp3"), sampleMP3(folder, "ep10.mp3")});
    EXPECT_EQ(episodeNames(), (QStringList{"ep10.mp3", "ep2.mp3"}));
}

TEST_F(DropTest, ValidAndDamagedTemplatesStoreTheValidOneWithoutAnAlert) {
    // The damaged file is listed first, so its failure must not keep the good one from being
    // stored.
    drop({writeDamaged("bad.podcasttemplate"), writeTemplate("good.podcasttemplate", "Good")});
    EXPECT_EQ(templateNames(), QStringList{"Good"});
    EXPECT_FALSE(workspace().alert());
    EXPECT_TRUE(episodeNames().isEmpty());
}

// The chapter grid takes pictures; episodes dropped on it still open in the window.
TEST_F(DropTest, EpisodesDroppedOnTheChapterGridOpen) {
    const QString chaptered = copyFixture(folder, "mp3-ffmpeg-chapters.mp3", "chaptered.mp3");
    openAndWait(workspace(), {chaptered});
    workspace().setSelection(workspace().episodes().front()->id());
    auto* editor = qobject_cast<EpisodeEditor*>(selectionDetail());
    ASSERT_TRUE(editor);
    QTableView* table = editor->chapterEditor()->table();
    // Scrolls the grid into view before a row's position is taken from it.
    editor->ensureWidgetVisible(table);
    QApplication::processEvents();
    const QPoint row = table->visualRect(table->model()->index(0, 2)).center();

    const QString other = sampleMP3(folder, "other.mp3");
    urlsOf({other});
    QDragEnterEvent enter(row, Qt::CopyAction, dragData.get(), Qt::LeftButton, {});
    // Item views get their drag events on the viewport, so they are sent there. The highlight
    // expected next belongs to the window, which has to take the drag although the pointer is over
    // the grid.
    QApplication::sendEvent(table->viewport(), &enter);
    EXPECT_TRUE(window().dropHighlighted());
    QDropEvent dropped(QPointF(row), Qt::CopyAction, dragData.get(), Qt::LeftButton, {});
    QApplication::sendEvent(table->viewport(), &dropped);
    QApplication::processEvents();
    ASSERT_TRUE(settle(workspace()));
    EXPECT_EQ(episodeNames(), (QStringList{"chaptered.mp3", "other.mp3"}));
    EXPECT_FALSE(editor->chapterEditor()->isBusy()); // no picture was offered
}

TEST(DroppedFilesTest, SortsByScalarValueAfterNormalisingAndSkipsNonFiles) {
    // Normalised, the two characters become U+00E9, which sorts after 'z' (U+007A). Left as they
    // are, the name would start with 'e' (U+0065) and sort before it.
    const QString decomposed = QString("e") + QChar(0x0301) + ".mp3"; // é as e + accent
    // As scalar values U+1F3A7 comes after U+E000. Comparing UTF-16 units would reverse them,
    // because D83C is below E000.
    const QString beyondBmp = QString::fromUcs4(U"\U0001F3A7.mp3");   // UTF-16: D83C …
    const QString privateUse = QString(QChar(0xE000)) + ".mp3";       // UTF-16: E000
    const QList<QUrl> urls{
        QUrl::fromLocalFile("/d/" + beyondBmp), QUrl::fromLocalFile("/d/" + privateUse),
        QUrl("https://example.org/remote.mp3"), QUrl::fromLocalFile("/d/" + decomposed),
        QUrl::fromLocalFile("/d/z.mp3"),        QUrl::fromLocalFile("/d/folder/")};
    // The web address is gone and the folder has lost its trailing slash. Normalising serves the
    // comparison alone: the returned path keeps its decomposed spelling, so it still names the
    // same file.
    EXPECT_EQ(droppedPaths(urls), (QStringList{"/d/folder", "/d/z.mp3", "/d/" + decomposed,
                                               "/d/" + privateUse, "/d/" + beyondBmp}));
}

} // namespace
} // namespace vellumark::test
