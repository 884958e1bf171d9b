// Pictures of the editors for review, written by scripts/screenshots (not part of the test
// run): VELLUMARK_SCREENSHOT_DIR names the folder.
#include "editor_test_support.h"
#include "editors/chapter_editor.h"
#include "editors/chapter_table_model.h"
#include "editors/episode_editor.h"
#include "editors/template_editor.h"
#include "fake_platform.h"
#include "model/episode_waveform.h"
#include "model/template_store.h"
#include "model/workspace.h"
#include "shell/app_actions.h"
#include "shell/main_window.h"
#include "shell_fixture.h"
#include "test_support.h"
#include "widgets/artwork_well.h"
#include "widgets/cover_thumbnails.h"
#include "widgets/waveform_strip.h"
#include "workspace_waits.h"

#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace vellumark {
namespace {

namespace fs = std::filesystem;

// The selected episode's editor once it is in and its waveform read, as the window settles.
EpisodeEditor* settledEditor(MainWindow& window, Workspace& workspace) {
    // The cast gives null when the detail on show is not an episode editor. The null is passed on
    // to the caller, so a test must check the result before using it.
    auto* editor = qobject_cast<EpisodeEditor*>(test::selectionDetail(window, workspace));
    EpisodeWaveform* waveform = editor ? editor->chapterEditor()->waveform() : nullptr;
    if (waveform) {
        // A read that fails also ends the wait, so an unreadable file does not use up the whole
        // timeout. EXPECT is used because the ASSERT macros need a function returning void.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return waveform->overview() || !waveform->failure().isEmpty(); }));
    }
    return editor;
}

// Holds what each picture test needs: a folder for working copies, the fake desktop with its
// workspace, and helpers that settle a widget and save it as a PNG. The save helpers assert inside
// themselves, so a failed save ends the helper while the test goes on to its next picture.
class EditorScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        outputFolder = qEnvironmentVariable("VELLUMARK_SCREENSHOT_DIR");
        // A skip in SetUp also keeps the test body from running, so the bodies can count on a
        // folder name that is not empty.
        if (outputFolder.isEmpty()) GTEST_SKIP() << "set VELLUMARK_SCREENSHOT_DIR";
    }

    // Gives the test a copy it may save over, leaving the sample as it was. A name can be used
    // once per folder, because copy_file throws when the target exists.
    QString copy(const fs::path& sample, const std::string& name) {
        fs::copy_file(sample, folder / name);
        return test::qPath(folder / name);
    }

    // Lets covers finish decoding and layouts settle.
    static void settle(QWidget& widget) {
        // Polls up to 100 times, 20 ms apart, so at least 2 s pass before it gives up. Giving up
        // is not a failure: the picture is then taken as things stand.
        for (int i = 0; i < 100; ++i) {
            QTest::qWait(20);
            bool busy = false;
            for (auto* well : widget.findChildren<ArtworkWell*>()) busy |= well->isBusy();
            for (auto* grid : widget.findChildren<ChapterEditor*>()) {
                // Comes before the busy check below, so thumbnails this paint asks for count as
                // work still to wait for.
                grid->table()->viewport()->grab(); // asks for the visible thumbnails
                busy |= grid->isBusy() || grid->thumbnails()->isBusy();
            }
            if (!busy) break;
        }
        QApplication::processEvents();
    }

    // The window with a title bar drawn above it, as the desktop shows its title.
    void saveWindow(const QString& name, QWidget& window) {
        settle(window);
        const QPixmap content = window.grab();
        const int bar = 34;
        QPixmap picture(content.width(), content.height() + bar);
        // A factor of 108 divides the brightness by 1.08, which sets the bar slightly apart from
        // the window colour below it.
        picture.fill(window.palette().color(QPalette::Window).darker(108));
        QPainter painter(&picture);
        QFont bold = window.font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(window.palette().color(QPalette::WindowText));
        painter.drawText(QRect(0, 0, content.width(), bar), Qt::AlignCenter, window.windowTitle());
        painter.drawPixmap(0, bar, content);
        // The pixmap must not have an active painter when it is saved.
        painter.end();
        ASSERT_TRUE(picture.save(QDir(outputFolder).filePath(name + ".png")));
    }

    // Leaves out the title bar, for a widget whose title does not matter or that is a part of a
    // window.
    void saveWidget(const QString& name, QWidget& widget) {
        settle(widget);
        ASSERT_TRUE(widget.grab().save(QDir(outputFolder).filePath(name + ".png")));
    }

    QString outputFolder;
    // Declared before the platform and so destroyed after it: the workspace is gone before the
    // folder that holds its files.
    test::TemporaryFolder folder;
    FakeDesktop platform;
};

// One window goes through all the states in turn, so the order matters: the title typed for
// picture 4 is still unsaved in picture 5.
TEST_F(EditorScreenshotTest, DISABLED_EveryState) {
    Workspace& workspace = platform.workspace;
    TemplateStore store(test::qPath(folder / "templates"), workspace);
    AppActions actions(workspace, store);
    MainWindow window(workspace, store, actions);
    window.show();

    // An MP3 with chapters and a 3000×3000 JPEG cover, saved, so it opens clean.
    const QString mp3 = copy(test::fixturePath("mp3-ffmpeg-chapters.mp3"), "Episode 12.mp3");
    {
        // The inner block ends this episode before the workspace opens the same file, so the
        // window reads the tags from disk.
        Episode prepared(mp3);
        Tags tags = prepared.tags();
        tags.artwork = Artwork(test::encodedImage(3000, 3000, "JPEG"));
        tags.album = "Morning Show";
        tags.artist = "Ada & Grace";
        tags.genre = "Podcast";
        tags.chapters[1].url = "https://example.com/main";
        prepared.setTags(tags);
        prepared.save();
    }
    const QString m4b = copy(fs::path(VELLUMARK_TEST_DATA) / "m4b-ffmpeg-qtchapters.m4b",
                             "Audiobook with QuickTime chapters.m4b");
    test::openAndWait(workspace, {mp3, m4b});

    // The first episode is taken to be the MP3 and the last the M4B, in the order they were passed
    // for opening.
    workspace.setSelection(workspace.episodes().front()->id());
    auto* editor = settledEditor(window, workspace);
    ASSERT_TRUE(editor);
    saveWindow("editor-1-mp3", window);
    QWidget* page = editor->widget();
    // Grown to its full preferred height, the page can be grabbed whole, including what the scroll
    // area would cut off.
    page->resize(page->width(), page->sizeHint().height());
    saveWidget("editor-2-mp3-whole-form", *page);

    workspace.setSelection(workspace.episodes().back()->id());
    editor = settledEditor(window, workspace);
    editor->ensureWidgetVisible(editor->chapterEditor(), 0, 160);
    saveWindow("editor-3-m4a-quicktime", window);

    workspace.setSelection(workspace.episodes().front()->id());
    editor = settledEditor(window, workspace);
    QLineEdit* title = editor->lineEdit("title");
    title->setFocus();
    // Puts the cursor at the end with nothing selected, so the typed words are added to the title
    // and do not replace it.
    title->end(false);
    QTest::keyClicks(title, " (final cut)");
    saveWindow("editor-4-edited", window);

    // A start time that is no clock text, turned away.
    ChapterEditor* chapters = editor->chapterEditor();
    QTableView* table = chapters->table();
    // The row is the third chapter. The column is looked up by its meaning, so the test does not
    // depend on where the start times stand.
    const QModelIndex start =
        chapters->model()->index(2, chapters->model()->columnOf(ChapterTableModel::Column::start));
    editor->ensureWidgetVisible(chapters, 0, 200);
    // Lets the scrolling take effect before the cell's position is worked out for the click.
    QApplication::processEvents();
    // visualRect is in viewport coordinates, so the click has to go to the viewport and not to the
    // table.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(start).center());
    // The click is expected to open a field in the cell. Without one this is null and the test
    // stops here.
    auto* field = qobject_cast<QLineEdit*>(table->indexWidget(start));
    ASSERT_TRUE(field);
    field->selectAll();
    // The last character is the letter o, not a zero. Tab then leaves the field, which hands the
    // text in.
    QTest::keyClicks(field, "2:3o");
    QTest::keyClick(field, Qt::Key_Tab);
    editor->ensureWidgetVisible(chapters, 0, 200);
    saveWindow("editor-5-chapter-rejected", window);

    TemplateEditor templateEditor(platform, Template("New Template", {{"genre", "Podcast"}}, true),
                                  &window);
    // show returns at once, where exec would block the test until the dialog closed.
    templateEditor.show();
    saveWidget("editor-6-template-fresh", templateEditor);
    templateEditor.close();

    workspace.setAlert(std::nullopt);
    // Loops over a copy of the list, so closing an episode cannot disturb the iteration. The
    // answer is queued before the close that may ask for it.
    for (const auto& episode : std::vector(workspace.episodes())) {
        platform.answers.push_back("Don’t Save");
        workspace.close(episode);
    }
}

// A picture per chapter in a colour of its own, numbered, as a show's chapter art would be.
Artwork chapterPicture(int index) {
    QImage image(300, 300, QImage::Format_RGB32);
    // Steps of 47 degrees keep neighbours far apart: indexes 0, 1 and 2 get hues 0, 47 and 94, and
    // index 8 wraps from 376 to 16. As 47 and 360 share no factor, no hue comes back within 360
    // pictures.
    image.fill(QColor::fromHsv((index * 47) % 360, 150, 210));
    QPainter painter(&image);
    QFont font;
    // A size in pixels keeps the number in proportion to the 300-pixel image on a screen of any
    // density.
    font.setPixelSize(150);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(index + 1));
    painter.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return Artwork(Bytes(jpeg.begin(), jpeg.end()));
}

// Numbered pictures set on the episodes, so each row shows which picture is its own.
TEST_F(EditorScreenshotTest, DISABLED_ChapterPictures) {
    Workspace& workspace = platform.workspace;
    TemplateStore store(test::qPath(folder / "templates"), workspace);
    AppActions actions(workspace, store);
    MainWindow window(workspace, store, actions);
    window.resize(980, 860);
    window.show();
    const QString mp3 = copy(test::fixturePath("mp3-ffmpeg-chapters.mp3"), "Episode 12.mp3");
    const QString m4b =
        copy(fs::path(VELLUMARK_TEST_DATA) / "m4b-ffmpeg-qtchapters.m4b", "Audiobook.m4b");
    test::openAndWait(workspace, {mp3, m4b});

    // One chapter shows the short list and 300 the long one. With two episodes this makes four
    // pictures, named by format and count.
    for (const int count : {1, 300}) {
        for (const auto& episode : workspace.episodes()) {
            Tags tags = episode->tags();
            Chapters chapters;
            for (int i = 0; i < count; ++i) {
                // Chapters start 61 s apart with no end time, so minutes and seconds both change
                // from row to row: the third starts at 122,000 ms, or 2:02, and the 300th at
                // 18,239,000 ms, or 5:03:59.
                chapters.emplace_back(std::int64_t(i) * 61'000, std::nullopt,
                                      "Chapter " + std::to_string(i + 1));
                // Indexes 3, 10, 17 and so on stay without a picture. Index 0 has one, so the
                // single-chapter case shows a picture too.
                if (i % 7 != 3) chapters.back().artwork = chapterPicture(i); // some without
                if (i % 3 == 0) chapters.back().url = "https://example.com/" + std::to_string(i);
            }
            tags.chapters = chapters;
            episode->setTags(tags);
        }
        for (const auto& episode : workspace.episodes()) {
            workspace.setSelection(episode->id());
            auto* editor = settledEditor(window, workspace);
            ASSERT_TRUE(editor);
            ChapterEditor* grid = editor->chapterEditor();
            editor->ensureWidgetVisible(grid, 0, 200);
            // Scrolls well into the long list, so the thumbnails there must be fetched after the
            // jump. The bar limits the value to its own range.
            if (count > 1) grid->table()->verticalScrollBar()->setValue(40 * 38);
            // Read from the file itself, so the picture's name is right whatever order the
            // episodes come in.
            const bool isMP3 = episode->file().format == AudioFormat::mp3;
            saveWindow(
                QStringLiteral("chapter-pictures-%1-%2").arg(isMP3 ? "mp3" : "m4b").arg(count),
                window);
        }
    }

    // The M4B with its QuickTime box unticked, and an image dragged over the third row.
    auto* editor = settledEditor(window, workspace);
    ASSERT_TRUE(editor);
    test::buttonNamed(*editor, "Also write a QuickTime chapter track")->click();
    ChapterEditor* grid = editor->chapterEditor();
    editor->ensureWidgetVisible(grid, 0, 200);
    // The loop left its last episode selected and the list scrolled down. Row three must be back
    // in view before its position is taken.
    grid->table()->verticalScrollBar()->setValue(0);
    QMimeData image;
    image.setUrls({QUrl::fromLocalFile(test::qPath(folder / "picture.png"))});
    const QPoint third = grid->table()->visualRect(grid->model()->index(2, 2)).center();
    // The event is sent by hand with no real drag behind it. It keeps a pointer to the mime data,
    // which must therefore outlive it.
    QDragEnterEvent enter(third, Qt::CopyAction, &image, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->table()->viewport(), &enter);
    saveWindow("chapter-pictures-m4b-unticked-drag", window);
    // Ends the hover while the mime data still exists.
    QDragLeaveEvent leave;
    QApplication::sendEvent(grid->table()->viewport(), &leave);

    workspace.setAlert(std::nullopt);
    for (const auto& episode : std::vector(workspace.episodes())) {
        platform.answers.push_back("Don’t Save");
        workspace.close(episode);
    }
}

// The waveform strip on a 60-minute MP3 of syllable-like bursts with a 1.2 s pause every 20 s
// (shaded) and a 0.5 s one (too short to shade): the whole episode, then a zoomed stretch.
TEST_F(EditorScreenshotTest, DISABLED_WaveformStrip) {
    const fs::path minute = folder / "minute.mp3";
    const fs::path hour = folder / "Hour.mp3";
    // Each 20 s are silent from 8 to 8.5 s and from 17.8 to 19 s, and the loudness swings between
    // 0.1 and 1 four times a second. One minute is encoded, then repeated 59 more times by stream
    // copy, which is much quicker than encoding an hour. As 60 is a multiple of 20, the pattern
    // runs on across the joins.
    const std::string make =
        "ffmpeg -v error -nostdin -f lavfi -i \"aevalsrc='0.45*sin(2*PI*(180+40*sin(2*PI*3*t))*t)"
        "*(0.55+0.45*sin(2*PI*4*t))*not(between(mod(t,20),17.8,19))*not(between(mod(t,20),8,8.5))"
        "':s=22050:d=60\" -c:a libmp3lame -b:a 48k -y " +
        test::shellQuoted(minute) + " && ffmpeg -v error -nostdin -stream_loop 59 -i " +
        test::shellQuoted(minute) + " -c copy -y " + test::shellQuoted(hour);
    // The two commands are joined by &&, so zero means both worked. ffmpeg must be on the path.
    ASSERT_EQ(std::system(make.c_str()), 0);

    ChapterEditor editor(platform, true, 3'600'000);
    Chapters chapters;
    const char* titles[] = {"Welcome", "News of the week", "Interview", "Listener mail",
                            "Picks",   "Goodbye"};
    for (int i = 0; i < 6; ++i)
        chapters.emplace_back(std::int64_t(i) * 597'000, std::nullopt, titles[i]);
    editor.setChapters(chapters);
    editor.setAudio(test::qPath(hour));
    editor.resize(960, 420);
    editor.show();
    // Reading an hour of audio gets up to two minutes. The pauses are waited for separately, so
    // the shading is there when the picture is taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.waveform()->hasWholeFile(); }, 120'000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor.waveform()->pauses().empty(); }, 10'000));
    WaveformStrip& strip = *editor.strip();
    strip.setPlayHead(1'200'000);
    saveWidget("waveform-overview", editor);

    // Around the chapter at 19:54 (1,194,000 ms), 40 s in view.
    strip.zoomAround(3'600'000.0 / 40'000, strip.xOf(1'194'000));
    // This is 5 s after the chapter start and, at second 19 of its 20 s cycle, just where a long
    // pause ends.
    strip.setPlayHead(1'199'000);
    // True once the best data for the visible stretch is at least as detailed as the drawing. On a
    // strip 960 pixels wide, 40 s come to about 42 ms a pixel, where the whole hour needs just
    // 3,750.
    const auto fine = [&] {
        return editor.waveform()->best(strip.viewStart(), strip.msAt(strip.width())).msPerPixel() <=
               strip.msPerPixel();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return fine(); }, 30'000));
    saveWidget("waveform-zoomed", editor);
}

} // namespace
} // namespace vellumark
