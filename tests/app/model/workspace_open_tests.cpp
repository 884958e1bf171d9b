#include "fake_platform.h"
#include "interrupted_save.h"
#include "model/workspace.h"
#include "model_test_files.h"

#include <QDir>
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
    Workspace workspace{platform};
};

TEST_F(WorkspaceOpenTest, OneFileUnderAnySpellingOrLinkIsOpenedOnce) {
    const QString path = test::sampleMP3(folder, "ep.mp3");
    const QString other = test::sampleMP3(folder, "other.mp3");
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::create_symlink(folder / "ep.mp3", folder / "link.mp3");
    std::filesystem::create_hard_link(folder / "ep.mp3", folder / "hard.mp3");
    workspace.open({path});
    const QUuid first = workspace.episodes().front()->id();
    const QString relative = QDir::current().relativeFilePath(path);

    for (const QString& spelling : {qtPath(folder / "sub" / ".." / "." / "ep.mp3"),
                                    QString(qtPath(folder.path()) + "//ep.mp3"), relative,
                                    qtPath(folder / "link.mp3"), qtPath(folder / "hard.mp3")}) {
        SCOPED_TRACE(spelling.toStdString());
        workspace.open({other});
        workspace.open({spelling});
        EXPECT_EQ(workspace.episodes().size(), 2u);
        EXPECT_EQ(workspace.selection(), first);
    }
    EXPECT_FALSE(workspace.alert());
    // Twice in one batch: once.
    workspace.open({qtPath(folder / "hard.mp3"), qtPath(folder / "link.mp3")});
    EXPECT_EQ(workspace.episodes().size(), 2u);
}

TEST_F(WorkspaceOpenTest, BrokenFilesAreReportedOneLineEachAndTheRestOpen) {
    test::writeFile(folder / "bad.m4a", test::bytesOf("not audio"));
    std::filesystem::create_directory(folder / "empty");
    // Named twice, the broken file is reported once; the lines keep the order of the names.
    workspace.open({test::sampleMP3(folder, "a.mp3"), qtPath(folder / "bad.m4a"),
                    qtPath(folder / "empty"), test::sampleM4A(folder, "c.m4a"),
                    qtPath(folder / "missing.mp3"), qtPath(folder / "bad.m4a")});

    EXPECT_EQ(titlesOf(), QStringList({"a.mp3", "c.m4a"}));
    EXPECT_EQ(workspace.selected(), workspace.episodes().back());
    EXPECT_EQ(workspace.alert(),
              QString("bad.m4a: This file is named like an M4A but is not an MP4 container.\n"
                      "empty: This folder holds no MP3 or M4A files.\n"
                      "missing.mp3: No such file or directory"));
    EXPECT_EQ(platform.recentDocuments,
              QStringList({qtPath(folder / "a.mp3"), qtPath(folder / "c.m4a")}));
}

TEST_F(WorkspaceOpenTest, ReopeningOnlyOpenFilesLeavesTheAlertAlone) {
    const QString path = test::sampleMP3(folder, "a.mp3");
    workspace.open({path});
    workspace.setAlert(QString("earlier"));
    int alerts = 0;
    QObject::connect(&workspace, &Workspace::alertChanged, [&] { ++alerts; });
    workspace.open({path});
    EXPECT_EQ(workspace.alert(), QString("earlier"));
    EXPECT_EQ(alerts, 0);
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

    workspace.open({qtPath(episodes.path()) + "/"});
    EXPECT_EQ(titlesOf(), QStringList({"B.M4A", "b.mp3", "\u00e9.Mp3"}));
    EXPECT_EQ(workspace.selected(), workspace.episodes().back());
    EXPECT_FALSE(workspace.alert());

    std::filesystem::create_directory(folder / "empty");
    test::writeFile(folder / "empty" / "cover.jpg", test::bytesOf("jpeg"));
    workspace.open({qtPath(folder / "empty") + "/"});
    EXPECT_EQ(workspace.alert(), QString("empty: This folder holds no MP3 or M4A files."));
}

TEST_F(WorkspaceOpenTest, TheOpenPanelAsksForEpisodesAndOpensWhatWasChosen) {
    const QString path = test::sampleMP3(folder, "a.mp3");
    workspace.showOpenPanel(); // cancelled
    platform.filesToOpen.push_back({path});
    workspace.showOpenPanel();

    ASSERT_EQ(platform.openPanels.size(), 2u);
    EXPECT_EQ(platform.openPanels[0].message, "Choose podcast episodes (MP3 or M4A).");
    EXPECT_EQ(platform.openPanels[0].nameFilters, Workspace::audioTypes());
    EXPECT_EQ(titlesOf(), QStringList({"a.mp3"}));
}

TEST_F(WorkspaceOpenTest, OpeningAnnouncesTheListOnceAndSelectsTheLastFile) {
    int lists = 0, selections = 0;
    QObject::connect(&workspace, &Workspace::episodesChanged, [&] { ++lists; });
    QObject::connect(&workspace, &Workspace::selectionChanged, [&] { ++selections; });
    workspace.open({test::sampleMP3(folder, "a.mp3"), test::sampleMP3(folder, "b.mp3")});
    EXPECT_EQ(lists, 1);
    EXPECT_EQ(selections, 1);
    EXPECT_EQ(workspace.selected()->fileName(), "b.mp3");
}

TEST_F(WorkspaceOpenTest, AnEpisodesChangeIsForwardedWithTheEpisode) {
    workspace.open({test::sampleMP3(folder, "a.mp3"), test::sampleMP3(folder, "b.mp3")});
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
    EXPECT_EQ(changedEpisodes.size(), 2u);
}

// A journal left by a crashed save is settled on opening, and the alert says so once.
TEST_F(WorkspaceOpenTest, OpeningAFileWhoseSaveWasInterruptedUndoesItAndSaysSo) {
    const QString path = test::sampleM4A(folder, "ep.m4a");
    const Bytes old = test::plantInterruptedSave(folder / "ep.m4a");

    workspace.open({path, qtPath(folder / "missing.mp3")});
    ASSERT_EQ(workspace.episodes().size(), 1u);
    EXPECT_EQ(test::readFile(folder / "ep.m4a"), old);
    EXPECT_EQ(workspace.alert(),
              QString("ep.m4a: an interrupted save was undone; the file is as it was before that "
                      "save.\nmissing.mp3: No such file or directory"));
}

} // namespace
} // namespace vellumark
