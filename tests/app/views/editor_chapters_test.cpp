/*
 * Checks how chapters are added, sorted and edited, first on plain lists with addChapter() and
 * sortChapters(), then through a shown ChapterEditor that gets clicks and keys. Grid wraps that
 * editor: its open() clicks a cell to get the text field, and its type() fills the field and
 * leaves it. The order of rows is the thread through the tests, since a typed start may leave the
 * list unsorted until Return or “Sort by Time” sorts it. Sorting also sets the first chapter to
 * zero, which deleting a chapter does not.
 */
#include "editor_test_support.h"
#include "editors/chapter_editor.h"
#include "editors/chapter_table_model.h"
#include "fake_platform.h"
#include "model/chapter_list.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace vellumark {
namespace {

using Column = ChapterTableModel::Column;

// Keeps the list's order, so one comparison checks both the values and where each chapter stands.
std::vector<std::int64_t> startsOf(const Chapters& chapters) {
    std::vector<std::int64_t> starts;
    for (const ChapterMark& mark : chapters) starts.push_back(mark.start);
    return starts;
}

// A new chapter starts 60,000 ms after the latest start, or halfway to the end when that would
// pass it. From 120,000 with the end at 150,000, a minute on would be 180,000, so it goes to
// 120,000 + 30,000 / 2 = 135,000. With the end at 1, half of 1 rounds down to 0. Near the largest
// 64-bit value the sum stops at that maximum and doesn't overflow. The title's number is the new
// count of chapters.
TEST(ChapterList, AddPutsTheNewChapterAMinuteOnOrHalfwayToTheEnd) {
    struct Case {
        std::vector<std::int64_t> starts;
        std::optional<std::int64_t> duration;
        std::int64_t added;
        const char* title;
    };
    const Case cases[] = {
        {{}, std::nullopt, 0, "Chapter 1"},
        {{0, 120'000}, std::nullopt, 180'000, "Chapter 3"},
        {{0, 120'000}, 150'000, 135'000, "Chapter 3"},
        {{0}, 1, 0, "Chapter 2"},
        {{0, 120'000, 30'000}, std::nullopt, 180'000, "Chapter 4"}, // the latest, not the last
        {{std::numeric_limits<std::int64_t>::max() - 10},
         std::nullopt,
         std::numeric_limits<std::int64_t>::max(),
         "Chapter 2"},
    };
    for (const Case& c : cases) {
        Chapters chapters;
        for (const std::int64_t start : c.starts) chapters.emplace_back(start, std::nullopt, "x");
        addChapter(chapters, c.duration);
        // Looked up by title, because the new chapter is sorted into the list and needn't be last.
        // The others are called “x” and can't match.
        const auto added = std::find_if(chapters.begin(), chapters.end(),
                                        [&](const ChapterMark& m) { return m.title == c.title; });
        ASSERT_NE(added, chapters.end()) << c.title;
        EXPECT_EQ(added->start, c.added);
        EXPECT_FALSE(added->end);
        EXPECT_FALSE(added->url);
        // Equal starts pass this check, which the case with two chapters at 0 relies on.
        EXPECT_TRUE(std::is_sorted(chapters.begin(), chapters.end(),
                                   [](auto& a, auto& b) { return a.start < b.start; }));
    }
}

// A and B both start at 10,000 and keep their order. Only the first of them is then moved to 0, so
// B stays at 10,000. An empty list has no first chapter to move and stays empty.
TEST(ChapterList, SortIsStableAndStartsTheFirstAtZero) {
    Chapters chapters{
        {30'000, std::nullopt, "C"}, {10'000, std::nullopt, "A"}, {10'000, std::nullopt, "B"}};
    sortChapters(chapters);
    EXPECT_EQ(chapters[0].title, "A");
    EXPECT_EQ(chapters[1].title, "B");
    EXPECT_EQ(chapters[2].title, "C");
    EXPECT_EQ(startsOf(chapters), (std::vector<std::int64_t>{0, 10'000, 30'000}));
    Chapters none;
    sortChapters(none);
    EXPECT_TRUE(none.empty());
}

// The editor is built on the fake platform, which is declared before it and so outlives it. The
// spy follows the editor for the same reason.
struct Grid {
    FakeDesktop platform;
    ChapterEditor editor;
    QSignalSpy edited{&editor, &ChapterEditor::chaptersEdited};

    Grid(bool allowsURLs, Chapters chapters, std::optional<std::int64_t> duration = {})
        : editor(platform, allowsURLs, duration) {
        editor.setChapters(chapters);
        editor.resize(600, 400);
        editor.show();
    }
    QModelIndex cell(int row, Column column) const {
        return editor.model()->index(row, editor.model()->columnOf(column));
    }
    // Opens the cell's field as a click would and returns it.
    QLineEdit* open(int row, Column column) {
        // The click needs the cell's rectangle, so the row has to be in view. The result is null
        // when the click opened no text field, as on a disabled cell.
        QTableView* table = editor.table();
        const QRect area = table->visualRect(cell(row, column));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, area.center());
        return qobject_cast<QLineEdit*>(table->indexWidget(cell(row, column)));
    }
    // Types into a cell's field and leaves it with `key` (Return or Tab).
    void type(int row, Column column, const QString& text, Qt::Key key = Qt::Key_Return) {
        QLineEdit* field = open(row, column);
        ASSERT_TRUE(field);
        // Selecting the old text first makes the typed text replace it.
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, key);
        // Lets work queued by the closing key run, so that the chapters are up to date when the
        // caller reads them.
        QCoreApplication::processEvents();
    }
    const Chapters& chapters() const { return editor.chapters(); }
};

TEST(ChapterEditor, ShowsNoChaptersOrTheGridWithItsColumns) {
    Grid empty(true, {});
    EXPECT_TRUE(test::buttonNamed(empty.editor, "Add Chapter")->isVisible());
    EXPECT_FALSE(test::buttonNamed(empty.editor, "Sort by Time")->isVisible());
    EXPECT_FALSE(empty.editor.table()->isVisible());
    bool noChapters = false;
    for (auto* label : empty.editor.findChildren<QLabel*>())
        noChapters |= label->text() == "No chapters." && label->isVisible();
    EXPECT_TRUE(noChapters);

    // The flag is the editor's allowsURLs: with it the model has a link column, without it the
    // column is missing altogether.
    for (const bool mp3 : {true, false}) {
        Grid grid(mp3, {{0, std::nullopt, "One"}});
        QAbstractItemModel* model = grid.editor.model();
        QStringList headers;
        for (int column = 0; column < model->columnCount(); ++column)
            headers << model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
        // The play cells lead each row (hidden while the editor has no audio).
        EXPECT_EQ(headers, mp3 ? QStringList({"", "Start", "Picture", "Title", "Link", ""})
                               : QStringList({"", "Start", "Picture", "Title", ""}));
        EXPECT_TRUE(grid.editor.table()->isColumnHidden(0));
        EXPECT_EQ(grid.editor.table()->horizontalHeader()->sectionSize(1), 96);
        // With a single chapter there is nothing to sort, so the button stays hidden; the next
        // test sees it with three.
        EXPECT_FALSE(test::buttonNamed(grid.editor, "Sort by Time")->isVisible());
        EXPECT_FALSE(grid.cell(0, Column::start).flags() & Qt::ItemIsEnabled);
        EXPECT_EQ(grid.cell(0, Column::start).data(Qt::ToolTipRole).toString(),
                  "The first chapter always starts the episode.");
    }
}

TEST(ChapterEditor, CommitsTypedStartsAndTurnsAwayWhatIsNoClockText) {
    Grid grid(true, {{0, std::nullopt, "Intro"},
                     {60'000, std::nullopt, "Main"},
                     {120'000, std::nullopt, "Outro"}});
    EXPECT_EQ(grid.cell(1, Column::start).data(Qt::ToolTipRole).toString(), "h:mm:ss.mmm");
    EXPECT_TRUE(test::buttonNamed(grid.editor, "Sort by Time")->isVisible());

    // Leaving the field commits without reordering.
    grid.type(2, Column::start, "0:30", Qt::Key_Tab);
    // “0:30” is 30,000 ms, earlier than the row above it, yet Tab leaves it in row 2. Moving rows
    // here would pull them from under someone who is tabbing through the grid.
    EXPECT_EQ(startsOf(grid.chapters()), (std::vector<std::int64_t>{0, 60'000, 30'000}));
    ASSERT_GE(grid.edited.size(), 1);

    // A rejected entry keeps the old start and says why.
    grid.type(1, Column::start, "1:xx", Qt::Key_Tab);
    EXPECT_EQ(grid.chapters()[1].start, 60'000);
    EXPECT_EQ(grid.editor.rejection(), "Use h:mm:ss, m:ss or seconds.");
    EXPECT_EQ(grid.cell(1, Column::start).data().toString(), "1:00");

    // Return commits and sorts.
    grid.type(1, Column::start, "2:00.250");
    // An accepted entry clears the message of the rejected one before it.
    EXPECT_EQ(grid.editor.rejection(), "");
    // “2:00.250” is 120,250 ms. Sorting moves “Main” from row 1 to row 2, behind the chapter now
    // at 30,000.
    EXPECT_EQ(startsOf(grid.chapters()), (std::vector<std::int64_t>{0, 30'000, 120'250}));
    EXPECT_EQ(grid.chapters()[2].title, "Main");
    EXPECT_EQ(grid.cell(2, Column::start).data().toString(), "2:00.250");
}

TEST(ChapterEditor, TitlesAndLinksWriteAsTypedAndAClearedLinkIsNoLink) {
    Grid grid(true, {{0, std::nullopt, "Intro", std::string("https://a.example")}});
    QLineEdit* title = grid.open(0, Column::title);
    ASSERT_TRUE(title);
    title->selectAll();
    QTest::keyClicks(title, "Op");
    EXPECT_EQ(grid.chapters()[0].title, "Op"); // before the field is left

    QLineEdit* link = grid.open(0, Column::link);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->placeholderText(), "https://");
    link->selectAll();
    QTest::keyClick(link, Qt::Key_Backspace);
    // The link has to become absent and not an empty string, which would still count as a value.
    ASSERT_FALSE(grid.chapters()[0].url.has_value());
}

TEST(ChapterEditor, DeletingTheFirstKeepsTheNextStartUntilSorted) {
    Grid grid(true, {{0, std::nullopt, "Intro"},
                     {60'000, std::nullopt, "Main"},
                     {90'000, std::nullopt, "Outro"}});
    const QRect button = grid.editor.table()->visualRect(grid.cell(0, Column::remove));
    QTest::mouseClick(grid.editor.table()->viewport(), Qt::LeftButton, {}, button.center());
    ASSERT_EQ(grid.chapters().size(), 2u);
    EXPECT_EQ(grid.chapters()[0].title, "Main");
    EXPECT_EQ(grid.chapters()[0].start, 60'000);
    // The start cell is disabled for whichever chapter comes first, even while its start is still
    // 60,000.
    EXPECT_FALSE(grid.cell(0, Column::start).flags() & Qt::ItemIsEnabled);

    test::buttonNamed(grid.editor, "Sort by Time")->click();
    EXPECT_EQ(startsOf(grid.chapters()), (std::vector<std::int64_t>{0, 90'000}));

    test::buttonNamed(grid.editor, "Add Chapter")->click();
    // No duration is given, so the new start is a minute after the latest one: 90,000 + 60,000 =
    // 150,000.
    EXPECT_EQ(startsOf(grid.chapters()), (std::vector<std::int64_t>{0, 90'000, 150'000}));
    EXPECT_EQ(grid.chapters()[2].title, "Chapter 3");
}

TEST(ChapterEditor, ALongAudiobookIsOneTable) {
    Chapters book;
    for (int i = 0; i < 300; ++i) book.emplace_back(i * 60'000, std::nullopt, "Part");
    Grid grid(true, book);
    EXPECT_EQ(grid.editor.model()->rowCount(), 300);
    EXPECT_TRUE(grid.editor.findChildren<QLineEdit*>().isEmpty()); // fields open per cell
}

TEST(ChapterEditor, TheKeyboardRemovesAndAddsChaptersAndUndoPutsThemBack) {
    Chapters chapters{
        {0, std::nullopt, "Intro"}, {60000, std::nullopt, "Middle"}, {120000, std::nullopt, "End"}};
    // The picture gives the removed chapter something beyond its start and title for undo to bring
    // back.
    chapters[1].artwork = Artwork(Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
    Grid grid(true, chapters, 180000);
    grid.editor.window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(grid.editor.window()));
    QTableView* table = grid.editor.table();
    // Arriving by Tab with no current cell makes the first row current, so the Down key below
    // lands on “Middle”.
    table->clearFocus();
    table->setCurrentIndex({});
    table->setFocus(Qt::TabFocusReason);

    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Delete);
    ASSERT_EQ(grid.chapters().size(), 2u);
    EXPECT_EQ(grid.chapters()[1].title, "End");
    EXPECT_EQ(table->currentIndex().row(), 1); // on the row that took its place

    QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_EQ(grid.chapters().size(), 3u);
    EXPECT_EQ(grid.chapters()[1], chapters[1]); // its picture too
    // Backspace removes a chapter just as Delete does.
    QTest::keyClick(table, Qt::Key_Backspace);
    EXPECT_EQ(grid.chapters().size(), 2u);

    QTest::keyClick(table, Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(grid.chapters().size(), 3u);
    EXPECT_EQ(table->currentIndex().row(), 2); // the keyboard goes to the new chapter

    // Return opens the current cell's field.
    table->setCurrentIndex(grid.cell(0, Column::picture));
    // The title column lies directly right of the picture column, so one step reaches a cell with
    // a text field.
    QTest::keyClick(table, Qt::Key_Right);
    QTest::keyClick(table, Qt::Key_Return);
    EXPECT_TRUE(qobject_cast<QLineEdit*>(table->indexWidget(grid.cell(0, Column::title))));
}

// The focus chain also contains widgets that aren't buttons, which the inner loop skips, and
// hidden ones. That is why “Sort by Time” is found here although a single chapter keeps it out of
// sight.
TEST(ChapterEditor, TabGoesThroughTheGridAndItsButtonsAsTheyRead) {
    Grid grid(true, {{0, std::nullopt, "Intro"}});
    QStringList order;
    QWidget* next = grid.editor.table();
    for (int i = 0; i < 4; ++i) {
        next = next->nextInFocusChain();
        while (next && !qobject_cast<QPushButton*>(next)) next = next->nextInFocusChain();
        ASSERT_TRUE(next);
        order << qobject_cast<QPushButton*>(next)->text();
    }
    EXPECT_EQ(order,
              QStringList({"Add Chapter", "Sort by Time", "Import Chapters…", "Export Chapters…"}));
}

} // namespace
} // namespace vellumark
