/*
 * Drives the episode editor through its widgets and checks what reaches the Episode, the saved
 * file, the exported chapter lists and the alerts. Each OpenEpisode works on a copy of a sample in
 * its own temporary folder, so a test may edit, save or delete the file. An edit goes from a
 * widget into the Episode's tags, and the Save and Revert buttons, the window title and the
 * chapter grid follow the Episode's state. FakeDesktop supplies the Workspace that saves and holds
 * the alert, and stands in for the panels and questions: a test sets the answers first, then
 * clicks, then looks at what was asked.
 */
#include "chapters/chapter_list.h"
#include "chapters/chapter_list_error.h"
#include "editor_test_support.h"
#include "editors/chapter_editor.h"
#include "editors/chapter_table_model.h"
#include "editors/episode_editor.h"
#include "fake_platform.h"
#include "model/episode.h"
#include "model/workspace.h"
#include "test_support.h"
#include "widgets/artwork_well.h"
#include "widgets/genre_field.h"
#include "workspace_waits.h"

#include <QCheckBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTextLayout>
#include <QToolButton>
#include <QUndoStack>
#include <gtest/gtest.h>
#include <memory>

namespace vellumark {
namespace {

namespace fs = std::filesystem;

// An episode opened from a copy of a sample file, with the editor built for it.
struct OpenEpisode {
    // Members are destroyed in reverse order: the editor goes first, then this hold on the
    // episode, and the folder with the file last. Keep the folder on top, since path is also built
    // from it.
    test::TemporaryFolder folder;
    fs::path path;
    std::shared_ptr<Episode> episode;
    std::unique_ptr<EpisodeEditor> editor;

    // The workspace is passed by reference and has to outlive the editor, which is why the tests
    // declare their FakeDesktop before any OpenEpisode.
    OpenEpisode(const fs::path& sample, Workspace& workspace)
        : path(folder / sample.filename().string()) {
        fs::copy_file(sample, path);
        episode = std::make_shared<Episode>(test::qPath(path));
        editor = std::make_unique<EpisodeEditor>(workspace, episode);
        editor->resize(720, 900);
        // Shown at a fixed size because the tests look at focus, visibility and geometry, which
        // depend on a shown window.
        editor->show();
    }
    // Titles come in the order findChildren meets the sections, so comparing the list checks their
    // order as well as their number.
    QStringList sectionTitles() const {
        QStringList titles;
        for (auto* section : editor->findChildren<QGroupBox*>("formSection"))
            titles << section->title();
        return titles;
    }
};

fs::path sample(const char* name) {
    return test::fixturePath(name);
}
// Samples from the folder named by VELLUMARK_TEST_DATA, as against those that fixturePath looks
// up.
fs::path ownSample(const char* name) {
    return fs::path(VELLUMARK_TEST_DATA) / name;
}

TEST(EpisodeEditor, HasSixSectionsForMP3AndFiveForM4A) {
    FakeDesktop platform;
    OpenEpisode mp3(sample("mp3-ffmpeg-chapters.mp3"), platform.workspace);
    // The empty string stands for the first section, which has no title of its own.
    EXPECT_EQ(mp3.sectionTitles(), QStringList({"", "Episode", "Show", "Links and credits",
                                                "Chapters", "Compatibility"}));
    EXPECT_TRUE(mp3.editor->lineEdit("url")->isEnabled());
    EXPECT_EQ(mp3.editor->lineEdit("url")->placeholderText(), "https://");
    ASSERT_TRUE(test::buttonNamed(*mp3.editor, "Also write an ID3v1 trailer"));

    OpenEpisode m4a(sample("m4a-ffmpeg-basic.m4a"), platform.workspace);
    EXPECT_EQ(m4a.sectionTitles(),
              QStringList({"", "Episode", "Show", "Links and credits", "Chapters"}));
    // A field the format can't store stays in the form, disabled, with its prompt giving the
    // reason.
    EXPECT_FALSE(m4a.editor->lineEdit("url")->isEnabled());
    EXPECT_EQ(m4a.editor->lineEdit("url")->placeholderText(), "Not stored in M4A files");
    // No links without a track.
    EXPECT_EQ(m4a.editor->chapterEditor()->model()->columnOf(ChapterTableModel::Column::link), -1);
}

TEST(EpisodeEditor, HelpAndPromptsFollowTheFormat) {
    FakeDesktop platform;
    OpenEpisode mp3(sample("mp3-ffmpeg-chapters.mp3"), platform.workspace);
    OpenEpisode m4a(sample("m4a-ffmpeg-basic.m4a"), platform.workspace);
    struct Case {
        const char* field;
        const char* mp3;
        const char* m4a;
    };
    // One field name is looked up in both editors, so each row pairs the help for the ID3 frame
    // with that for the MP4 atom. The title row checks that a field without such help has an empty
    // tool tip.
    const Case cases[] = {
        {"category", "TCAT frame", "catg atom"},
        {"subtitle", "A one-line summary (TIT3 frame).", "The short description (desc atom)."},
        {"feed", "WFED frame", "purl atom"},
        {"podcastID", "TGID frame", "egid atom"},
        {"title", "", ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(mp3.editor->lineEdit(c.field)->toolTip(), c.mp3);
        EXPECT_EQ(m4a.editor->lineEdit(c.field)->toolTip(), c.m4a);
    }
    EXPECT_EQ(mp3.editor->descriptionEditor("podcastDescription")->toolTip(), "TDES frame");
    EXPECT_EQ(m4a.editor->descriptionEditor("podcastDescription")->toolTip(), "ldes atom");
    EXPECT_EQ(test::buttonNamed(*m4a.editor, "Mark as podcast episode")->toolTip(),
              "Writes the pcst atom.");
    // The prompt is the current year, so the expected text is worked out from today's date and not
    // written down.
    EXPECT_EQ(mp3.editor->lineEdit("year")->placeholderText(),
              QString::number(QDate::currentDate().year()));
    EXPECT_EQ(mp3.editor->lineEdit("track")->placeholderText(), "12 or 12/40");
    EXPECT_EQ(mp3.editor->lineEdit("keywords")->placeholderText(), "comma, separated");
    EXPECT_EQ(mp3.editor->lineEdit("genre")->placeholderText(), "Podcast");
    // Lower bounds only: the editors may be taller, but must not be squeezed below these heights.
    EXPECT_GE(mp3.editor->descriptionEditor("episodeDescription")->height(), 70);
    EXPECT_GE(mp3.editor->descriptionEditor("podcastDescription")->height(), 54);
}

TEST(EpisodeEditor, EveryKeystrokeReachesTheEpisodeAndDirtinessFollows) {
    FakeDesktop platform;
    OpenEpisode mp3(sample("mp3-ffmpeg-chapters.mp3"), platform.workspace);
    EpisodeEditor& editor = *mp3.editor;
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    EXPECT_FALSE(editor.revertButton()->isEnabled());
    EXPECT_EQ(editor.windowTitle(), "Chaptered");

    struct Case {
        const char* field;
        std::string Tags::*member;
    };
    // Pointers to members let one loop compare each field with the tag it edits, so a field wired
    // to the wrong tag fails here.
    for (const Case c : {Case{"title", &Tags::title}, Case{"feed", &Tags::feed},
                         Case{"genre", &Tags::genre}, Case{"comment", &Tags::comment}}) {
        QLineEdit* field = editor.lineEdit(c.field);
        const std::string before = mp3.episode->tags().*c.member;
        field->setFocus();
        // Moves the cursor to the end without selecting; otherwise the x could land elsewhere or
        // replace the text, and before + "x" would not hold.
        field->end(false);
        QTest::keyClick(field, Qt::Key_X);
        EXPECT_EQ(mp3.episode->tags().*c.member, before + "x") << c.field;
        EXPECT_TRUE(mp3.episode->isDirty());
        EXPECT_TRUE(editor.saveButton()->isEnabled());
        EXPECT_TRUE(editor.revertButton()->isEnabled());
        // Being dirty means differing from the file, not having been touched: once the x is
        // deleted the tags match again and both buttons go back to disabled.
        QTest::keyClick(field, Qt::Key_Backspace);
        EXPECT_FALSE(mp3.episode->isDirty()) << c.field;
        EXPECT_FALSE(editor.saveButton()->isEnabled());
        EXPECT_FALSE(editor.revertButton()->isEnabled());
    }

    // The cursor is still at the end of the title from the loop, so this appends to "Chaptered".
    QTest::keyClicks(editor.lineEdit("title"), " One");
    EXPECT_EQ(editor.windowTitle(), "Chaptered One — Edited");
    // One undo takes back the whole typed run, and the episode and the window title must follow it
    // just as they follow typing.
    QTest::keyClick(editor.lineEdit("title"), Qt::Key_Z, Qt::ControlModifier); // the field's undo
    EXPECT_EQ(mp3.episode->tags().title, "Chaptered");
    EXPECT_EQ(editor.windowTitle(), "Chaptered");

    QPlainTextEdit* description = editor.descriptionEditor("episodeDescription");
    description->setFocus();
    QTest::keyClicks(description, "Notes");
    EXPECT_EQ(mp3.episode->tags().episodeDescription, "Notes");

    // Space toggles a check box from the keyboard, so this covers the path without a mouse.
    QTest::keyClick(test::buttonNamed(editor, "Mark as podcast episode"), Qt::Key_Space);
    EXPECT_TRUE(mp3.episode->tags().isPodcast);
    QTest::keyClick(test::buttonNamed(editor, "Also write an ID3v1 trailer"), Qt::Key_Space);
    EXPECT_TRUE(mp3.episode->writeV1());

    // Revert has to work in both directions: the episode goes back to the file's values, and the
    // widgets show them again.
    editor.revertButton()->click();
    EXPECT_FALSE(mp3.episode->isDirty());
    EXPECT_EQ(description->toPlainText(), "");
    EXPECT_FALSE(
        static_cast<QCheckBox*>(test::buttonNamed(editor, "Mark as podcast episode"))->isChecked());
}

TEST(EpisodeEditor, ChoosingAGenreReplacesTheTypedOne) {
    FakeDesktop platform;
    OpenEpisode m4a(sample("m4a-ffmpeg-basic.m4a"), platform.workspace);
    GenreField* genre = m4a.editor->genreField();
    genre->lineEdit()->setFocus();
    genre->lineEdit()->selectAll();
    // Typed text need not be among the suggestions; it reaches the tags as it is.
    QTest::keyClicks(genre->lineEdit(), "Science fiction");
    EXPECT_EQ(m4a.episode->tags().genre, "Science fiction");
    QStringList items;
    QAction* comedy = nullptr;
    for (QAction* action : genre->menu()->actions()) {
        items << action->text();
        if (action->text() == "Comedy") comedy = action;
    }
    // Compared with the constant and then with the words themselves, so a change to the constant
    // is noticed too.
    EXPECT_EQ(items, GenreField::suggestions);
    EXPECT_EQ(items, QStringList({"Podcast", "Speech", "Audiobook", "Comedy", "News", "Talk",
                                  "Education"}));
    ASSERT_TRUE(comedy);
    // Triggers the action directly, which has the effect of choosing it without opening the menu.
    comedy->trigger();
    EXPECT_EQ(m4a.episode->tags().genre, "Comedy");
    EXPECT_EQ(genre->text(), "Comedy");
}

TEST(EpisodeEditor, SummaryAndQuickTimeFooter) {
    FakeDesktop platform;
    OpenEpisode mp3(sample("mp3-ffmpeg-chapters.mp3"), platform.workspace);
    // Formatted with the current locale, so the expected text holds whatever decimal mark the
    // machine uses.
    const QString size =
        QLocale().formattedDataSize(fs::file_size(mp3.path), 1, QLocale::DataSizeSIFormat);
    EXPECT_EQ(mp3.editor->summary(), "MP3 · 0:04 · " + size);
    EXPECT_FALSE(mp3.editor->findChild<QLabel*>("quickTimeFooter"));
    EXPECT_FALSE(test::buttonNamed<QCheckBox>(*mp3.editor, "Also write a QuickTime chapter track"));

    fs::remove(mp3.path); // the size can no longer be read: left out
    // The summary must look at the file again on this call; a size remembered from the call above
    // would still appear.
    EXPECT_EQ(mp3.editor->summary(), "MP3 · 0:04");

    OpenEpisode m4b(ownSample("m4b-ffmpeg-qtchapters.m4b"), platform.workspace);
    // The summary names the format, not the extension, so an .m4b reads M4A. Just the start is
    // compared, which leaves the size open.
    EXPECT_TRUE(m4b.editor->summary().startsWith("M4A · 0:03 · "));
}

TEST(EpisodeEditor, TheQuickTimeTrackChoiceSetsTheFooter) {
    FakeDesktop platform;
    const QString writing = "Chapters are saved both as Nero chapters and as a QuickTime chapter "
                            "track, which Apple Podcasts and Apple Books read.";
    OpenEpisode m4b(ownSample("m4b-ffmpeg-qtchapters.m4b"), platform.workspace);
    auto* toggle =
        test::buttonNamed<QCheckBox>(*m4b.editor, "Also write a QuickTime chapter track");
    auto* footer = m4b.editor->findChild<QLabel*>("quickTimeFooter");
    ASSERT_TRUE(toggle && footer);
    EXPECT_TRUE(toggle->isChecked()); // the file has a track
    EXPECT_EQ(footer->text(), writing);

    // The choice is not a tag, but changing it still makes the episode dirty, so that Save can
    // remove the track.
    toggle->click();
    EXPECT_FALSE(m4b.episode->writeQuickTimeChapters());
    EXPECT_TRUE(m4b.editor->saveButton()->isEnabled());
    EXPECT_TRUE(footer->text().startsWith("Saving removes this file’s QuickTime chapter track."));
    m4b.editor->revertButton()->click();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_FALSE(m4b.episode->isDirty());
    EXPECT_EQ(footer->text(), writing);

    OpenEpisode m4a(sample("m4a-ffmpeg-basic.m4a"), platform.workspace);
    toggle = test::buttonNamed<QCheckBox>(*m4a.editor, "Also write a QuickTime chapter track");
    footer = m4a.editor->findChild<QLabel*>("quickTimeFooter");
    ASSERT_TRUE(toggle && footer);
    EXPECT_FALSE(toggle->isChecked());
    // isVisibleTo asks whether the footer would show if the editor did, so the answer rests on the
    // footer's own state and not on the window's.
    EXPECT_FALSE(footer->isVisibleTo(m4a.editor.get())); // no track, nothing to warn of
    toggle->click();
    EXPECT_TRUE(m4a.episode->isDirty());
    EXPECT_TRUE(footer->isVisibleTo(m4a.editor.get()));
    EXPECT_EQ(footer->text(), writing);
}

// The grid grows with each added row and its buttons stay below it, whatever the captions
// under the grid (an M4A's QuickTime footer and warning) take.
TEST(EpisodeEditor, AddedChaptersStayInViewAboveTheGridsButtons) {
    FakeDesktop platform;
    struct Case {
        fs::path file;
        bool writeTrack;
    };
    // The rows cover the three states under the grid: the footer about writing a track, the
    // warning about removing one, and no caption for an MP3.
    const Case cases[] = {{sample("m4b-ffmpeg-chapters.m4b"), true},
                          {ownSample("m4b-ffmpeg-qtchapters.m4b"), false}, // the warning shows
                          {sample("mp3-ffmpeg-chapters.mp3"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        OpenEpisode opened(c.file, platform.workspace);
        // The QuickTime choice belongs to M4A files, so the MP3 row's false is never applied.
        if (opened.episode->file().format != AudioFormat::mp3)
            opened.episode->setWriteQuickTimeChapters(c.writeTrack);
        ChapterEditor* chapters = opened.editor->chapterEditor();
        QTableView* table = chapters->table();
        auto* add = test::buttonNamed<QPushButton>(*chapters, "Add Chapter");
        ASSERT_TRUE(add);
        // Before the window is exposed the layouts may not have run, and the rectangles below
        // would mean nothing.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(opened.editor.get()));
        for (int i = 0; i < 3; ++i) {
            add->click();
            QTest::qWait(20); // the layouts settle as they do between a user's clicks
            const int last = table->model()->rowCount() - 1;
            // visualRect gives viewport coordinates, so it is held against the viewport's rect and
            // not the table's.
            const QRect row = table->visualRect(table->model()->index(last, 0));
            EXPECT_TRUE(table->viewport()->rect().contains(row)) << "row " << last;
            // geometry is relative to the parent, so this comparison holds only while the table
            // and the button share one.
            EXPECT_LE(table->geometry().bottom(), add->geometry().top()) << "row " << last;
            // Guards against the grid being squeezed to fit, which could let its parts overlap
            // even though the row is in view.
            EXPECT_GE(chapters->height(), chapters->minimumSizeHint().height());
        }
    }
}

// Setting and removing a cover moves nothing in the header, and the cover's note breaks only
// between its parts; the genre reads from the left like every other field.
TEST(EpisodeEditor, TheHeaderHoldsStillAroundTheCover) {
    FakeDesktop platform;
    OpenEpisode mp3(sample("mp3-ffmpeg-v23-basic.mp3"), platform.workspace);
    // The sample has to start without a cover, since the geometry recorded below is the one to
    // return to.
    ASSERT_FALSE(mp3.episode->tags().artwork);
    EpisodeEditor& editor = *mp3.editor;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
    ArtworkWell* well = editor.artworkWell();
    QWidget* header = well->parentWidget();
    // Takes the header's own rectangle and those of its direct children. Children that are
    // windows, such as menus, are left out because the layout doesn't place them.
    const auto geometries = [header] {
        std::vector<QRect> rects{header->geometry()};
        for (QWidget* child : header->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!child->isWindow()) rects.push_back(child->geometry());
        return rects;
    };
    const auto before = geometries();
    // Sets the cover through the episode's tags, not on the well, so the editor has to pass it on.
    // The spy exists before setTags, so a signal sent at once is not missed.
    const auto setCover = [&](std::optional<Artwork> cover) {
        QSignalSpy ready(well, &ArtworkWell::previewReady);
        Tags tags = mp3.episode->tags();
        tags.artwork = std::move(cover);
        mp3.episode->setTags(tags);
        // The signal is expected when the cover is taken away as well, as the second call passes
        // no artwork.
        ASSERT_TRUE(ready.count() > 0 || ready.wait(5000));
        QTest::qWait(20); // the layouts settle
    };

    setCover(Artwork(test::encodedImage(1000, 1000, "JPEG")));
    EXPECT_EQ(geometries(), before);
    // A 1000 by 1000 cover gives a note with "under 1400 px", which tells its label from the
    // well's other labels.
    QLabel* note = nullptr;
    for (QLabel* label : well->findChildren<QLabel*>())
        if (label->isVisible() && label->text().contains("1400")) note = label;
    ASSERT_TRUE(note);
    // Lays the note out again with the label's font, width and word wrapping, to learn where its
    // lines begin.
    QTextLayout layout(note->text(), note->font());
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(wrapping);
    layout.beginLayout();
    // Each line needs its width before the next one is created, as that decides how much text it
    // takes. createLine returns an invalid line once the text is used up.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(note->contentsRect().width());
        // A line may begin at the start of the note or right after a separator. A break inside
        // "under 1400 px" fails, and the line is printed.
        EXPECT_TRUE(line.textStart() == 0 || note->text().left(line.textStart()).endsWith(" · "))
            << note->text().mid(line.textStart(), line.textLength()).toStdString();
    }
    layout.endLayout();

    // Compared with the first measurement, not with the one taken with a cover, so small shifts
    // can't add up unnoticed.
    setCover(std::nullopt);
    EXPECT_EQ(geometries(), before);

    // Masks out the vertical flags, so only left, right or centre is compared.
    const auto horizontal = [](QLineEdit* field) {
        return field->alignment() & Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(horizontal(editor.lineEdit("genre")), horizontal(editor.lineEdit("title")));
}

TEST(EpisodeEditor, FieldsHaveNamesAndTabWalksTheForm) {
    FakeDesktop platform;
    OpenEpisode mp3(sample("mp3-ffmpeg-chapters.mp3"), platform.workspace);
    EpisodeEditor& editor = *mp3.editor;
    // Screen readers announce the accessible name, so an empty one would leave a field without a
    // spoken label.
    for (const char* name : {"title", "subtitle", "feed", "url", "genre"}) {
        QLineEdit* field = editor.lineEdit(name);
        EXPECT_FALSE(field->accessibleName().isEmpty()) << name;
    }
    EXPECT_EQ(editor.lineEdit("feed")->accessibleName(), "Feed URL");
    EXPECT_EQ(editor.focusPolicy(), Qt::NoFocus); // the scrolling frame is no invisible stop
    // Title, then Subtitle, Track and Year, without the mouse.
    editor.lineEdit("title")->setFocus();
    // The step from the description to the album also checks that Tab leaves the text editor; a
    // QPlainTextEdit would by default insert a tab character.
    QWidget* expected[] = {editor.lineEdit("subtitle"), editor.lineEdit("track"),
                           editor.lineEdit("year"), editor.descriptionEditor("episodeDescription"),
                           editor.lineEdit("album")};
    for (QWidget* next : expected) {
        // The key goes to whichever widget has the focus now, so each press starts where the last
        // one led, and a wrong stop shows up at its own step.
        QTest::keyClick(editor.focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(editor.focusWidget(), next) << next->accessibleName().toStdString();
    }
}

// Edits through the widgets, saves, and reads the file back with the core and with ffprobe.
TEST(EpisodeEditor, EditsSaveIntoTheFile) {
    FakeDesktop platform;
    OpenEpisode mp3(sample("mp3-ffmpeg-chapters.mp3"), platform.workspace);
    EpisodeEditor& editor = *mp3.editor;

    QLineEdit* title = editor.lineEdit("title");
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, "Edited Title");
    // keyClicks sends the keys straight to the widget, so the album needs no focus first.
    QTest::keyClicks(editor.lineEdit("album"), "Morning Show");

    // A chapter title and start through the grid's own fields.
    QTableView* table = editor.chapterEditor()->table();
    auto* model = editor.chapterEditor()->model();
    // Opens a cell as a user does, by clicking it. Scrolling comes first because the click needs a
    // position inside the viewport. The cast gives null if no line edit opened, so the callers
    // assert on the result before typing.
    auto openCell = [&](int row, ChapterTableModel::Column column) {
        const QModelIndex index = model->index(row, model->columnOf(column));
        table->scrollTo(index);
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(index).center());
        return qobject_cast<QLineEdit*>(table->indexWidget(index));
    };
    QLineEdit* chapterTitle = openCell(1, ChapterTableModel::Column::title);
    ASSERT_TRUE(chapterTitle);
    chapterTitle->selectAll();
    QTest::keyClicks(chapterTitle, "Middle");
    // Clicking another cell of the same row leaves the title field, and the text typed there has
    // to survive that.
    QLineEdit* start = openCell(1, ChapterTableModel::Column::start);
    ASSERT_TRUE(start);
    start->selectAll();
    // One and a half seconds in the grid's notation, which is 1500 in the tags' milliseconds.
    QTest::keyClicks(start, "0:01.500");
    QTest::keyClick(start, Qt::Key_Return);
    // Lets queued events run before the next step, so that closing the cell doesn't run into the
    // drop.
    QCoreApplication::processEvents();

    // The cover, dropped as a PNG file.
    const Bytes png = test::encodedImage(64, 64, "PNG");
    test::writeFile(mp3.folder / "cover.png", png);
    std::unique_ptr<QMimeData> drop(test::fileDrop({mp3.folder / "cover.png"}));
    // The well takes the file asynchronously; saving before this signal could write the episode
    // without its cover.
    QSignalSpy settled(editor.artworkWell(), &ArtworkWell::offerSettled);
    test::dropOn(editor.artworkWell(), drop.get());
    ASSERT_TRUE(settled.wait(5000));

    ASSERT_TRUE(editor.saveButton()->isEnabled());
    QTest::keyClick(editor.lineEdit("album"), Qt::Key_Return); // Save is the default button
    // Saving goes on after the key press returns, so the workspace must settle before the episode
    // or the file is checked.
    ASSERT_TRUE(test::settle(platform.workspace));
    EXPECT_FALSE(mp3.episode->isDirty());
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    EXPECT_EQ(editor.windowTitle(), "Edited Title");

    // Opened afresh from disk, so these checks see what was written and not what the editor still
    // holds.
    const TaggedFile saved = TaggedFile::open(mp3.path);
    EXPECT_EQ(saved.tags.title, "Edited Title");
    EXPECT_EQ(saved.tags.album, "Morning Show");
    ASSERT_TRUE(saved.tags.artwork);
    EXPECT_EQ(test::coverBytes(*saved.tags.artwork), png);
    ASSERT_EQ(saved.tags.chapters.size(), 3u);
    EXPECT_EQ(saved.tags.chapters[1].title, "Middle");
    EXPECT_EQ(saved.tags.chapters[1].start, 1500);

    // A second reader, independent of the core, so an error made alike in writing and reading
    // can't hide. It needs ffprobe to be installed.
    const std::optional<std::string> probe = test::commandOutput(
        "ffprobe -v error -show_chapters -show_entries format_tags=title -of json " +
        test::shellQuoted(mp3.path));
    ASSERT_TRUE(probe);
    const auto json = nlohmann::json::parse(*probe);
    EXPECT_EQ(json["format"]["tags"]["title"], "Edited Title");
    ASSERT_EQ(json["chapters"].size(), 3u);
    EXPECT_EQ(json["chapters"][1]["tags"]["title"], "Middle");
    // ffprobe gives the start as a string of seconds with six decimals, so 1500 ms reads 1.500000.
    EXPECT_EQ(json["chapters"][1]["start_time"], "1.500000");
}

// Reduces chapters to start and title, so lists can be compared even where a format doesn't carry
// links or pictures.
std::vector<std::pair<std::int64_t, std::string>> startsAndTitles(const Chapters& chapters) {
    std::vector<std::pair<std::int64_t, std::string>> marks;
    for (const ChapterMark& mark : chapters) marks.emplace_back(mark.start, mark.title);
    return marks;
}

TEST(EpisodeEditor, ImportingChaptersReplacesThemAsOneEdit) {
    FakeDesktop platform;
    OpenEpisode mp3(sample("mp3-ffmpeg-chapters.mp3"), platform.workspace);
    const Chapters fromFile = mp3.episode->tags().chapters;
    ASSERT_FALSE(fromFile.empty());
    const fs::path list = mp3.folder / "list.vtt";
    // Two cues starting at 0 and 1 second, which are the 0 and 1000 ms expected after the import.
    test::writeFile(list, test::bytesOf("WEBVTT\n\n00:00.000 --> 00:01.000\nIntro\n\n"
                                        "00:01.000 --> 00:02.000\nNews\n"));
    auto* importButton = test::buttonNamed(*mp3.editor, "Import Chapters…");
    ASSERT_TRUE(importButton);

    platform.filesToOpen = {{test::qPath(list)}};
    // Cancelling comes first: it must leave the file's chapters alone, so that the second attempt
    // starts from them.
    platform.answers = {"Cancel"};
    importButton->click();
    ASSERT_EQ(platform.questions.size(), 1u);
    EXPECT_EQ(platform.questions[0].message, "Replace the chapters of “mp3-ffmpeg-chapters.mp3”?");
    EXPECT_EQ(platform.questions[0].informativeText,
              "The chapters in the file take the place of the ones here.");
    EXPECT_EQ(platform.questions[0].buttons, QStringList({"Replace", "Cancel"}));
    EXPECT_EQ(mp3.episode->tags().chapters, fromFile);

    platform.filesToOpen = {{test::qPath(list)}};
    platform.answers = {"Replace"};
    // A single changed signal shows that the list was replaced in one go and not chapter by
    // chapter.
    QSignalSpy changes(mp3.episode.get(), &Episode::changed);
    importButton->click();
    EXPECT_EQ(changes.count(), 1);
    const std::vector<std::pair<std::int64_t, std::string>> imported = {{0, "Intro"},
                                                                        {1000, "News"}};
    EXPECT_EQ(startsAndTitles(mp3.episode->tags().chapters), imported);
    // The grid is checked besides the episode, since it must show a list that did not come from
    // its own cells.
    EXPECT_EQ(startsAndTitles(mp3.editor->chapterEditor()->chapters()), imported);

    mp3.editor->revertButton()->click();
    EXPECT_EQ(mp3.episode->tags().chapters, fromFile);

    // An episode without chapters takes them without a question.
    OpenEpisode m4a(sample("m4a-ffmpeg-basic.m4a"), platform.workspace);
    ASSERT_TRUE(m4a.episode->tags().chapters.empty());
    platform.filesToOpen = {{test::qPath(list)}};
    test::buttonNamed(*m4a.editor, "Import Chapters…")->click();
    EXPECT_EQ(startsAndTitles(m4a.episode->tags().chapters), imported);
    // Still the two questions from the Cancel and Replace rounds; this import added none.
    EXPECT_EQ(platform.questions.size(), 2u);
}

TEST(EpisodeEditor, ABadChapterFileAlertsWithWhereItBroke) {
    FakeDesktop platform;
    OpenEpisode m4a(sample("m4a-ffmpeg-basic.m4a"), platform.workspace);
    // Valid JSON whose one chapter has no start time, so the failure comes from the content and
    // not from the syntax.
    const std::string bad = "{\"version\": \"1.2.0\", \"chapters\": [{\"title\": \"x\"}]}";
    test::writeFile(m4a.folder / "bad.json", test::bytesOf(bad));
    std::string reason;
    try {
        // Parsing the same text directly yields the expected reason, so the test follows the
        // parser's wording and doesn't repeat it.
        ChapterList::parse(bad, std::nullopt, "bad.json");
    } catch (const ChapterListError& error) {
        reason = error.what();
    }
    ASSERT_FALSE(reason.empty());
    const Tags before = m4a.episode->tags();

    // A missing file has no fixed reason to compare, so for that case only the file name at the
    // start of the alert is checked.
    for (const auto& [name, expected] : {std::pair{"bad.json", QString::fromStdString(reason)},
                                         std::pair{"missing.json", QString()}}) {
        // Cleared for each case, or the first alert could satisfy the check of the second.
        platform.workspace.setAlert(std::nullopt);
        platform.filesToOpen = {{test::qPath(m4a.folder / name)}};
        test::buttonNamed(*m4a.editor, "Import Chapters…")->click();
        ASSERT_TRUE(platform.workspace.alert()) << name;
        EXPECT_TRUE(platform.workspace.alert()->startsWith(QString(name) + ": "));
        if (!expected.isEmpty()) {
            EXPECT_EQ(*platform.workspace.alert(), QString(name) + ": " + expected);
        }
        // A failed import must leave all the tags as they were, not just the chapters.
        EXPECT_EQ(m4a.episode->tags(), before);
    }
    platform.workspace.setAlert(std::nullopt);
}

TEST(EpisodeEditor, ExportedChaptersParseBackToTheSameList) {
    FakeDesktop platform;
    OpenEpisode mp3(sample("mp3-ffmpeg-chapters.mp3"), platform.workspace);
    const Chapters chapters = mp3.episode->tags().chapters;
    auto* exportButton = test::buttonNamed(*mp3.editor, "Export Chapters…");
    ASSERT_TRUE(exportButton);

    // With no filter chosen, the extension decides the format.
    const std::pair<const char*, ChapterFormat> cases[] = {{"out.json", ChapterFormat::podcastJSON},
                                                           {"out.txt", ChapterFormat::text},
                                                           {"out.vtt", ChapterFormat::webVTT}};
    for (const auto& [name, format] : cases) {
        platform.saveLocations = {test::qPath(mp3.folder / name)};
        exportButton->click();
        const Bytes written = test::readFile(mp3.folder / name);
        // No format is given, so the parser has to recognise the written text by itself.
        const ChapterList::Parsed parsed = ChapterList::parse(
            std::string_view(reinterpret_cast<const char*>(written.data()), written.size()));
        EXPECT_EQ(parsed.format, format) << name;
        EXPECT_EQ(startsAndTitles(parsed.chapters), startsAndTitles(chapters)) << name;
    }
    // The filter left chosen in the panel picks between formats that share an extension.
    for (const auto& [name, format] : {std::pair{"labels.txt", ChapterFormat::audacity},
                                       std::pair{"list.json", ChapterFormat::vellumarkJSON}}) {
        platform.saveLocations = {test::qPath(mp3.folder / name)};
        // By extension alone, .txt gives the text format and .json the podcast one, as in the loop
        // above; the chosen filter has to win over that.
        platform.chosenFilters = {QString::fromStdString(chapterFileFilter(format))};
        exportButton->click();
        const Bytes written = test::readFile(mp3.folder / name);
        const std::string_view text(reinterpret_cast<const char*>(written.data()), written.size());
        // Read once with the format given, to see that no chapter was lost, and once without, to
        // see that the format is recognised.
        EXPECT_EQ(ChapterList::parse(text, format).chapters.size(), chapters.size()) << name;
        EXPECT_EQ(ChapterList::parse(text).format, format) << name;
    }
    ASSERT_FALSE(platform.savePanels.empty());
    EXPECT_EQ(platform.savePanels[0].caption, "Export Chapters");
    // The first panel proposes the episode's own folder and name with the extension of the first
    // filter.
    EXPECT_EQ(platform.savePanels[0].proposedName,
              test::qPath(mp3.folder / "mp3-ffmpeg-chapters.json"));
    EXPECT_EQ(platform.savePanels[0].nameFilters.first().toStdString(),
              chapterFileFilter(ChapterFormat::podcastJSON));

    // Never over the episode itself, by any of its names.
    const Bytes audio = test::readFile(mp3.path);
    // A hard link is another name for the same data, so writing to it would destroy the audio just
    // the same. Comparing path strings would not catch it.
    fs::create_hard_link(mp3.path, mp3.folder / "link.mp3");
    for (const fs::path& target :
         {mp3.path, mp3.folder / "." / mp3.path.filename(), mp3.folder / "link.mp3"}) {
        SCOPED_TRACE(target.string());
        platform.saveLocations = {test::qPath(target)};
        exportButton->click();
        // The audio must be unchanged byte for byte; an alert that came after the file had been
        // opened for writing would be too late.
        EXPECT_EQ(test::readFile(target), audio);
        ASSERT_TRUE(platform.workspace.alert());
        EXPECT_EQ(*platform.workspace.alert(),
                  QString::fromStdString(target.filename().string()) +
                      ": This is the episode the chapters come from; choose another file.");
        platform.workspace.setAlert(std::nullopt);
    }
}

std::string fileText(const fs::path& path) {
    const Bytes bytes = test::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST(EpisodeEditor, ChapterPicturesTravelThroughExportAndImport) {
    FakeDesktop platform;
    OpenEpisode mp3(ownSample("mp3-mutagen-chapter-pictures.mp3"), platform.workspace);
    const Chapters chapters = mp3.episode->tags().chapters;
    // Without a picture in the sample, the export would have none to ask a folder for and the
    // checks below would mean little.
    ASSERT_TRUE(chapters[0].artwork);
    auto* exportButton = test::buttonNamed(*mp3.editor, "Export Chapters…");

    // A format without a place for pictures asks for no folder.
    platform.saveLocations = {test::qPath(mp3.folder / "out.vtt")};
    exportButton->click();
    EXPECT_TRUE(platform.folderPanels.isEmpty());

    // Cancelling the folder panel exports the list without them.
    platform.saveLocations = {test::qPath(mp3.folder / "plain.json")};
    // No folder was set for this click, so the fake panel counts as cancelled.
    exportButton->click();
    ASSERT_EQ(platform.folderPanels.size(), 1);
    const std::string plain = fileText(mp3.folder / "plain.json");
    // The list is still written, but it must not point to pictures that were never saved.
    EXPECT_EQ(plain.find("\"img\""), std::string::npos);

    const fs::path pictures = mp3.folder / "pictures";
    fs::create_directory(pictures);
    // The list goes beside the pictures folder, so a picture's path relative to the list is
    // pictures/ and its file name.
    platform.saveLocations = {test::qPath(mp3.folder / "list.json")};
    platform.folders = {test::qPath(pictures)};
    exportButton->click();
    // Files are numbered by chapter from 01, and the extension follows the picture, so one export
    // can hold both PNG and JPEG.
    EXPECT_TRUE(fs::exists(pictures / "chapter-01.png"));
    EXPECT_TRUE(fs::exists(pictures / "chapter-02.jpg"));
    EXPECT_NE(fileText(mp3.folder / "list.json").find("\"img\": \"pictures/chapter-01.png\""),
              std::string::npos);

    // The pictures come back with the list, and an M4A ticks its QuickTime chapter track.
    OpenEpisode m4a(sample("m4a-ffmpeg-basic.m4a"), platform.workspace);
    ASSERT_FALSE(m4a.episode->writeQuickTimeChapters());
    // The folder keeps its name and its place beside the list; the relative paths written by the
    // export would not resolve otherwise.
    fs::copy(pictures, m4a.folder / "pictures");
    fs::copy_file(mp3.folder / "list.json", m4a.folder / "list.json");
    platform.filesToOpen = {{test::qPath(m4a.folder / "list.json")}};
    test::buttonNamed(*m4a.editor, "Import Chapters…")->click();
    const Chapters imported = m4a.episode->tags().chapters;
    ASSERT_EQ(imported.size(), chapters.size());
    // Whole artworks are compared, so a picture attached to the wrong chapter fails at its index.
    for (std::size_t i = 0; i < imported.size(); ++i)
        EXPECT_EQ(imported[i].artwork, chapters[i].artwork) << i;
    // It was asserted to be off before the import, so the import itself must have turned it on.
    EXPECT_TRUE(m4a.episode->writeQuickTimeChapters());
    EXPECT_FALSE(platform.workspace.alert());

    // Web addresses are not fetched, and the alert says how many were left out.
    test::writeFile(m4a.folder / "web.json",
                    test::bytesOf(R"({"version": "1.2.0", "chapters": [{"startTime": 0,
                                   "title": "A", "img": "https://example.com/a.jpg"}]})"));
    platform.filesToOpen = {{test::qPath(m4a.folder / "web.json")}};
    // The episode has chapters from the last import, so this one asks before replacing them.
    platform.answers = {"Replace"};
    test::buttonNamed(*m4a.editor, "Import Chapters…")->click();
    ASSERT_TRUE(platform.workspace.alert());
    EXPECT_EQ(*platform.workspace.alert(),
              "web.json: 1 chapter picture is a web address and was not fetched.");
    // The chapter is taken even though its picture is not: the alert here is a notice and not a
    // refusal.
    EXPECT_EQ(m4a.episode->tags().chapters.size(), 1u);
    platform.workspace.setAlert(std::nullopt);
}

// The grid shows the episode's own chapters and edits them there, a cell at a time: no copy of
// the list is held or sent back whole.
TEST(EpisodeEditor, TheChapterGridEditsTheEpisodesChaptersInPlace) {
    FakeDesktop platform;
    OpenEpisode mp3(sample("mp3-ffmpeg-chapters.mp3"), platform.workspace);
    ChapterEditor& grid = *mp3.editor->chapterEditor();
    // Compares addresses, not contents: an equal copy would fail.
    EXPECT_EQ(&grid.chapters(), &mp3.episode->tags().chapters);

    std::vector<TagChange> changes;
    QObject::connect(mp3.episode.get(), &Episode::tagsChanged,
                     [&](const TagChange& change) { changes.push_back(change); });
    auto* model = grid.model();
    const QModelIndex title = model->index(1, model->columnOf(ChapterTableModel::Column::title));
    ASSERT_TRUE(model->setData(title, "Renamed", Qt::EditRole));
    EXPECT_EQ(mp3.episode->tags().chapters[1].title, "Renamed");
    ASSERT_EQ(changes.size(), 1u);
    // The report names the chapters and no text field, so a listener can leave the form's other
    // fields alone.
    EXPECT_TRUE(changes[0].chapters);
    EXPECT_FALSE(changes[0].texts.any());
    EXPECT_TRUE(mp3.episode->isDirty());

    // A change from outside (Revert) shows the file's chapters again.
    mp3.editor->revertButton()->click();
    EXPECT_NE(model->index(1, model->columnOf(ChapterTableModel::Column::title)).data().toString(),
              "Renamed");

    // Saving keeps what the grid shows and its undo history: the file read back is the same.
    const std::size_t count = mp3.episode->tags().chapters.size();
    // Delete acts on the current row, so the third chapter is made current first.
    grid.table()->setCurrentIndex(
        model->index(2, model->columnOf(ChapterTableModel::Column::title)));
    QTest::keyClick(grid.table(), Qt::Key_Delete); // the current row's chapter, one undo step
    ASSERT_EQ(grid.undoStack()->count(), 1);
    test::saveAndWait(platform.workspace, mp3.episode);
    EXPECT_FALSE(mp3.episode->isDirty());
    // Saving must not clear the undo stack, which it would if the grid were filled anew from the
    // saved file.
    EXPECT_EQ(grid.undoStack()->count(), 1);
    // Undoing after the save still brings the deleted chapter back, so the kept step has to fit
    // the list as it is after saving.
    grid.undoStack()->undo();
    EXPECT_EQ(mp3.episode->tags().chapters.size(), count);
}

} // namespace
} // namespace vellumark
