// An edit updates what it touched: the edited episode's row in the list and the edited field,
// not every row, every field or the file's details.
#include "editors/episode_editor.h"
#include "shell/sidebar.h"
#include "shell_fixture.h"
#include "widgets/sidebar_list.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <filesystem>

namespace vellumark::test {
namespace {

using PreciseUpdatesTest = ShellTest;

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

    QAbstractItemModel* rows = window().sidebar()->episodeList()->model();
    QSignalSpy repainted(rows, &QAbstractItemModel::dataChanged);
    QLineEdit* title = editor->lineEdit("title");
    title->setFocus();
    QTest::keyClick(title, Qt::Key_X);

    ASSERT_EQ(repainted.size(), 1);
    EXPECT_EQ(repainted[0][0].toModelIndex().row(), 1);
    EXPECT_EQ(repainted[0][1].toModelIndex().row(), 1);
    EXPECT_EQ(summary->text(), summaryBefore);
    EXPECT_TRUE(rows->index(1, 0).data().toString().endsWith("x"));
}

} // namespace
} // namespace vellumark::test
