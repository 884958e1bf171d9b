/*
 * Opens real files from temporary folders in a Workspace and checks the episode rows, the
 * selection, the alert and the recent documents noted on FakePlatform. Opening finishes later,
 * from the event loop, so most tests go through test::openAndWait or test::settle before they look
 * at the result. Signal counters are connected after the setup open, so they count just the step
 * under test. The last two tests call open() directly and use a SlowFile to hold the reading at a
 * known point, which makes order and cancelling checkable without guessing at timing.
 */
#include "fake_platform.h"
#include "interrupted_save.h"
#include "model/workspace.h"
#include "model_test_files.h"
#include "slow_file.h"
#include "workspace_waits.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace vellumark {
namespace {

using test::qtPath;

class WorkspaceOpenTest : public ::testing::Test {
protected:
    QStringList titlesOf() const {
        QStringList names;
        for (const auto& episode : workspace.episodes()) names << episode->fileName();
        return names;
    }

    test::TemporaryFolder folder;
    FakePlatform platform;
    // Declared last because it is built on the platform; members are destroyed in reverse order,
    // so the workspace goes before the platform it refers to and before the folder with its files.
    Workspace workspace{platform};
};

TEST_F(WorkspaceOpenTest, OneFileUnderAnySpellingOrLinkIsOpenedOnce) {
    const QString path = test::sampleMP3(folder, "ep.mp3");
    const QString other = test::sampleMP3(folder, "other.mp3");
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::create_symlink(folder / "ep.mp3", folder / "link.mp3");
    // A hard link has no target path to resolve, so comparing cleaned-up or canonical paths would
    // not match it. The two names have to be recognised as one file on disk.
    std::filesystem::create_hard_link(folder / "ep.mp3", folder / "hard.mp3");
    test::openAndWait(workspace, {path});
    const QUuid first = workspace.episodes().front()->id();
    // The relative spelling holds only while the process stays in this working directory.
    const QString relative = QDir::current().relativeFilePath(path);

    for (const QString& spelling : {qtPath(folder / "sub" / ".." / "." / "ep.mp3"),
                                    QString(qtPath(folder.path()) + "//ep.mp3"), relative,
                                    qtPath(folder / "link.mp3"), qtPath(folder / "hard.mp3")}) {
        SCOPED_TRACE(spelling.toStdString());
        // Moves the selection away from ep.mp3 first; otherwise the selection check below would
        // pass even if opening the spelling did nothing. The first round adds other.mp3 as the
        // second row, and later rounds find it open already, so the size stays 2.
        test::openAndWait(workspace, {other});
        test::openAndWait(workspace, {spelling});
        EXPECT_EQ(workspace.episodes().size(), 2u);
        EXPECT_EQ(workspace.selection(), first);
    }
    EXPECT_FALSE(workspace.alert());
    // Twice in one batch: once.
    test::openAndWait(workspace, {qtPath(folder / "hard.mp3"), qtPath(folder / "link.mp3")});
    EXPECT_EQ(workspace.episodes().size(), 2u);
}

TEST_F(WorkspaceOpenTest, BrokenFilesAreReportedOneLineEachAndTheRestOpen) {
    test::writeFile(folder / "bad.m4a", test::bytesOf("not audio"));
    std::filesystem::create_directory(folder / "empty");
    // Named twice, the broken file is reported once; the lines keep the order of the names.
    test::openAndWait(workspace, {test::sampleMP3(folder, "a.mp3"), qtPath(folder / "bad.m4a"),
                                  qtPath(folder / "empty"), test::sampleM4A(folder, "c.m4a"),
                                  qtPath(folder / "missing.mp3"), qtPath(folder / "bad.m4a")});

    EXPECT_EQ(titlesOf(), QStringList({"a.mp3", "c.m4a"}));
    // The selection goes to the last file that opened, c.m4a, although two failing names follow it
    // in the list.
    EXPECT_EQ(workspace.selected(), workspace.episodes().back());
    // Six names give two episodes and three lines. An empty folder counts as a failure with its
    // own sentence, and the lines carry the file name, not the full path.
    EXPECT_EQ(workspace.alert(),
              QString("bad.m4a: This file is named like an M4A but is not an MP4 container.\n"
                      "empty: This folder holds no MP3 or M4A files.\n"
                      "missing.mp3: No such file or directory"));
    EXPECT_EQ(platform.recentDocuments,
              QStringList({qtPath(folder / "a.mp3"), qtPath(folder / "c.m4a")}));
}

TEST_F(WorkspaceOpenTest, ReopeningOnlyOpenFilesLeavesTheAlertAlone) {
    const QString path = test::sampleMP3(folder, "a.mp3");
    test::openAndWait(workspace, {path});
    // Set before the counter is connected, so that a count of 0 means the second open neither
    // cleared the alert nor set it again.
    workspace.setAlert(QString("earlier"));
    int alerts = 0;
    QObject::connect(&workspace, &Workspace::alertChanged, [&] { ++alerts; });
    test::openAndWait(workspace, {path});
    EXPECT_EQ(workspace.alert(), QString("earlier"));
    EXPECT_EQ(alerts, 0);
    // The one entry comes from the first open; naming a file that is already open does not note it
    // again.
    EXPECT_EQ(platform.recentDocuments.size(), 1);
}

TEST_F(WorkspaceOpenTest, AFolderOpensTheAudioFilesDirectlyInsideItInCodePointOrder) {
    test::TemporaryFolder episodes;
    test::sampleMP3(episodes, "b.mp3");
    test::sampleM4A(episodes, "B.M4A");
    test::sampleMP3(episodes, "\xc3\xa9.Mp3"); // é, after every ASCII letter
    test::sampleMP3(episodes, ".hidden.mp3");
    test::writeFile(episodes / "notes.txt", test::bytesOf("notes"));
    std::filesystem::create_directory(episodes / "deeper");
    test::sampleMP3(episodes, "deeper/d.mp3");

    test::openAndWait(workspace, {qtPath(episodes.path()) + "/"});
    // Code point order puts B (U+0042) before b (U+0062) and é (U+00E9) last, where a locale-aware
    // sort could differ. The extension matches in any case, while the hidden file, the text file
    // and deeper/d.mp3 are left out.
    EXPECT_EQ(titlesOf(), QStringList({"B.M4A", "b.mp3", "\u00e9.Mp3"}));
    EXPECT_EQ(workspace.selected(), workspace.episodes().back());
    EXPECT_FALSE(workspace.alert());

    std::filesystem::create_directory(folder / "empty");
    test::writeFile(folder / "empty" / "cover.jpg", test::bytesOf("jpeg"));
    // The trailing slash must not empty the name in the alert, which is still the folder's own.
    test::openAndWait(workspace, {qtPath(folder / "empty") + "/"});
    EXPECT_EQ(workspace.alert(), QString("empty: This folder holds no MP3 or M4A files."));
}

TEST_F(WorkspaceOpenTest, TheOpenPanelAsksForEpisodesAndOpensWhatWasChosen) {
    const QString path = test::sampleMP3(folder, "a.mp3");
    // With filesToOpen empty the fake hands back an empty list, which is how a cancelled panel
    // looks. The panel is still recorded, hence two of them below.
    workspace.showOpenPanel(); // cancelled
    platform.filesToOpen.push_back({path});
    workspace.showOpenPanel();
    ASSERT_TRUE(test::settle(workspace));

    ASSERT_EQ(platform.openPanels.size(), 2u);
    EXPECT_EQ(platform.openPanels[0].message, "Choose podcast episodes (MP3 or M4A).");
    EXPECT_EQ(platform.openPanels[0].nameFilters, Workspace::audioTypes());
    EXPECT_EQ(titlesOf(), QStringList({"a.mp3"}));
}

// Rows go in at the end as they arrive; the list is never re-read and the selection moves once,
// at the end.
TEST_F(WorkspaceOpenTest, OpeningAddsRowsAtTheEndAndSelectsTheLastFileOnce) {
    test::openAndWait(workspace, {test::sampleMP3(folder, "a.mp3")});
    // rows starts at 1 for a.mp3, which is already open; three more files must bring it to 4.
    int lists = 0, selections = 0, rows = 1;
    QObject::connect(&workspace, &Workspace::episodesChanged, [&] { ++lists; });
    QObject::connect(&workspace, &Workspace::selectionChanged, [&] {
        ++selections;
        EXPECT_EQ(rows, 4) << "selected before the list was complete";
    });
    QObject::connect(&workspace, &Workspace::episodesAdded, [&](int first, int count) {
        // The signal's first index must equal the row count before the addition. Rows may come in
        // one group or several, so the sum is checked, not the number of signals.
        EXPECT_EQ(first, rows);
        EXPECT_GT(count, 0);
        rows += count;
        EXPECT_EQ(int(workspace.episodes().size()), rows);
    });
    test::openAndWait(workspace,
                      {test::sampleMP3(folder, "b.mp3"), test::sampleMP3(folder, "c.mp3"),
                       test::sampleM4A(folder, "d.m4a")});
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(lists, 0);
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(workspace.selected()->fileName(), "d.m4a");
}

TEST_F(WorkspaceOpenTest, AnEpisodesChangeIsForwardedWithTheEpisode) {
    test::openAndWait(workspace,
                      {test::sampleMP3(folder, "a.mp3"), test::sampleMP3(folder, "b.mp3")});
    const auto second = workspace.episodes()[1];
    std::vector<std::shared_ptr<Episode>> changedEpisodes;
    QObject::connect(
        &workspace, &Workspace::episodeChanged,
        [&](const std::shared_ptr<Episode>& episode) { changedEpisodes.push_back(episode); });
    second->setWriteV1(!second->writeV1());
    EXPECT_EQ(changedEpisodes, std::vector({second}));

    second->setWriteV1(!second->writeV1()); // clean again, so closing asks nothing
    workspace.close(second);
    second->setWriteV1(!second->writeV1());
    // Three flips but two reports: the last comes after closing and is no longer forwarded. The
    // shared pointer held here keeps the episode alive for that flip.
    EXPECT_EQ(changedEpisodes.size(), 2u);
}

// A journal left by a crashed save is settled on opening, and the alert says so once.
TEST_F(WorkspaceOpenTest, OpeningAFileWhoseSaveWasInterruptedUndoesItAndSaysSo) {
    const QString path = test::sampleM4A(folder, "ep.m4a");
    // Keeps the bytes the file must hold again once opening has undone the save.
    const Bytes old = test::plantInterruptedSave(folder / "ep.m4a");

    test::openAndWait(workspace, {path, qtPath(folder / "missing.mp3")});
    ASSERT_EQ(workspace.episodes().size(), 1u);
    EXPECT_EQ(test::readFile(folder / "ep.m4a"), old);
    EXPECT_EQ(workspace.alert(),
              QString("ep.m4a: an interrupted save was undone; the file is as it was before that "
                      "save.\nmissing.mp3: No such file or directory"));
}

// The first file waits for its bytes while the next is read: nothing is added until the first
// is, and an open made meanwhile comes after.
TEST_F(WorkspaceOpenTest, OpeningReturnsAtOnceAndEpisodesArriveInTheNamedOrder) {
    test::SlowFile first(folder, "a.mp3");
    test::SlowFile third(folder, "c.mp3");
    workspace.open({first.path(), test::sampleMP3(folder, "b.mp3"), third.path(),
                    test::sampleM4A(folder, "d.m4a")});
    // Queued behind the four files above, so e.mp3 must come last even though nothing holds up its
    // own bytes.
    workspace.open({test::sampleMP3(folder, "e.mp3")});
    EXPECT_TRUE(workspace.isOpening());

    // The reader that read b.mp3 has gone on to c.mp3; what it told is delivered by now.
    ASSERT_TRUE(QTest::qWaitFor([&] { return third.isBeingRead(); }, 5000));
    // Delivers what the readers have already posted, so the empty list below means b.mp3 is being
    // held back for a.mp3 and not merely waiting in the event queue.
    QCoreApplication::processEvents();
    EXPECT_TRUE(workspace.episodes().empty());

    first.feed();
    third.feed();
    ASSERT_TRUE(test::settle(workspace));
    EXPECT_EQ(titlesOf(), QStringList({"a.mp3", "b.mp3", "c.mp3", "d.m4a", "e.mp3"}));
    EXPECT_EQ(workspace.selected()->fileName(), "e.mp3");
    EXPECT_FALSE(workspace.alert());
}

TEST_F(WorkspaceOpenTest, CancelStopsReadingAndKeepsTheEpisodesAddedSoFar) {
    test::SlowFile slow(folder, "b.mp3");
    QSignalSpy finished(&workspace, &Workspace::openingFinished);
    workspace.open(
        {test::sampleMP3(folder, "a.mp3"), slow.path(), test::sampleMP3(folder, "c.mp3")});
    workspace.open({test::sampleMP3(folder, "d.mp3")}); // waiting: dropped by the cancel too
    // Waits for both conditions so the cancel lands at a known point: a.mp3 is in the list, b.mp3
    // is half way and c.mp3 has not been added.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return slow.isBeingRead() && workspace.episodes().size() == 1; }, 5000));

    workspace.cancelOpening();
    EXPECT_FALSE(workspace.isOpening());
    // Checked without returning to the event loop, so cancelling has to finish within the call.
    // The two opens end in a single signal.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(titlesOf(), QStringList({"a.mp3"}));
    // The selection normally moves when the opening completes; a cancel must still select the last
    // episode that was added.
    EXPECT_EQ(workspace.selected(), workspace.episodes().front());

    // What was being read is dropped; a later open works as ever.
    slow.feed();
    // By the end of this open the released b.mp3 has had its chance to turn up late; the list
    // below shows that it did not.
    test::openAndWait(workspace, {test::sampleMP3(folder, "e.mp3")});
    EXPECT_EQ(titlesOf(), QStringList({"a.mp3", "e.mp3"}));
    EXPECT_FALSE(workspace.alert());
}

} // namespace
} // namespace vellumark
