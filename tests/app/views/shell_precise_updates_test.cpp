// An edit updates what it touched: the edited episode's row in the list and the edited field,
// not every row, every field or the file's details.
#include "editors/episode_editor.h"
#include "shell/sidebar.h"
#include "shell_fixture.h"
#include "widgets/sidebar_list.h"

#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QRegion>
#include <QSignalSpy>
#include <filesystem>

namespace vellumark::test {
namespace {

using PreciseUpdatesTest = ShellTest;

// What a widget has painted since this began watching it.
struct PaintedArea : QObject {
    explicit PaintedArea(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) area += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion area;
};

TEST_F(PreciseUpdatesTest, AKeystrokeInTitleUpdatesOneRowAndNotTheFileSummary) {
    QStringList paths;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) paths << sampleMP3(folder, name);
    openAndWait(workspace(), paths);
    workspace().setSelection(workspace().episodes()[1]->id());
    auto* editor = qobject_cast<EpisodeEditor*>(selectionDetail());
    ASSERT_TRUE(editor);
    auto* summary = editor->findChild<QLabel*>("episodeSummary");
    ASSERT_TRUE(summary);
    const QString summaryBefore = summary->text();
    // The file grows behind the editor's back: the summary is read with the file, not per edit.
    std::filesystem::resize_file(folder / "b.mp3",
                                 std::filesystem::file_size(folder / "b.mp3") + 5'000'000);

    SidebarList* list = window().sidebar()->episodeList();
    QAbstractItemModel* rows = list->model();
    QLineEdit* title = editor->lineEdit("title");
    title->setFocus();
    QTest::qWait(50); // nothing left to paint
    PaintedArea painted(list->viewport());
    QSignalSpy repainted(rows, &QAbstractItemModel::dataChanged);
    QTest::keyClick(title, Qt::Key_X);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !painted.area.isEmpty(); }));
    QTest::qWait(50); // and no more paints of the list follow

    EXPECT_EQ(painted.area, QRegion(list->visualRect(rows->index(1, 0))));
    ASSERT_EQ(repainted.size(), 1);
    EXPECT_EQ(repainted[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(repainted[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(summary->text(), summaryBefore);
    EXPECT_TRUE(rows->index(1, 0).data().toString().endsWith("x"));
}

} // namespace
} // namespace vellumark::test
