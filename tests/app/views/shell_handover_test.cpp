// Files handed over by the system: templates are stored first, then the rest is opened once.
#include "shell_fixture.h"

namespace vellumark::test {
namespace {

// The tests hand a list of paths to the app in one call, then look at what reached the template
// store, the episode list and the workspace's alert. The shared helper also pins the timing: the
// call itself must leave the episode list empty, and the work runs once events are processed and
// the workspace has settled.
class HandOverTest : public ShellTest {
protected:
    void handOver(const QStringList& paths) {
        app.openHandedOver(paths);
        EXPECT_TRUE(episodeNames().isEmpty()) << "the work waits for the event loop";
        QApplication::processEvents();
        EXPECT_TRUE(settle(workspace()));
    }
};

TEST_F(HandOverTest, StoresTemplatesBeforeOpeningTheRestInOrder) {
    const QString second = sampleMP3(folder, "second.mp3");
    const QString first = sampleMP3(folder, "first.mp3");
    // The template stands between two episodes, so a pass that stopped at it would lose first.mp3.
    // Naming the episodes against the alphabet tells handed-over order from sorting by name.
    handOver({second, writeTemplate("show.podcasttemplate", "Morning Show"), first});
    EXPECT_EQ(templateNames(), QStringList{"Morning Show"});
    EXPECT_EQ(episodeNames(), (QStringList{"second.mp3", "first.mp3"}));
    ASSERT_TRUE(workspace().selected());
    // Of several files opened together, the last one ends up selected.
    EXPECT_EQ(workspace().selected()->fileName(), "first.mp3");
    EXPECT_FALSE(workspace().alert());
}

TEST_F(HandOverTest, TemplatesOnlyOpenNothing) {
    handOver({writeTemplate("a.podcasttemplate", "A"), writeTemplate("b.podcasttemplate", "B")});
    EXPECT_EQ(templateNames(), (QStringList{"A", "B"}));
    EXPECT_TRUE(episodeNames().isEmpty());
    EXPECT_FALSE(workspace().alert());
}

TEST_F(HandOverTest, DamagedTemplateIsReportedAndTheValidOneStored) {
    handOver({writeDamaged("broken.podcasttemplate"), writeTemplate("ok.podcasttemplate", "Ok")});
    EXPECT_EQ(templateNames(), QStringList{"Ok"});
    ASSERT_TRUE(workspace().alert());
    EXPECT_TRUE(workspace().alert()->startsWith("broken.podcasttemplate: "))
        << workspace().alert()->toStdString();
    // The text must be longer than its prefix, which shows that a reason follows without fixing
    // its wording.
    EXPECT_GT(workspace().alert()->size(), QString("broken.podcasttemplate: ").size());
}

TEST_F(HandOverTest, ExtensionInAnotherCaseIsNoTemplate) {
    // The content is a valid template, so the capitals in the suffix alone decide the outcome.
    const auto path = folder / "show.PodcastTemplate";
    saveTemplate(Template("Not imported"), path);
    handOver({qtPath(path)});
    EXPECT_TRUE(templateNames().isEmpty());
    EXPECT_EQ(episodeNames(), QStringList{"show.PodcastTemplate"}) << "read as audio, tolerantly";
}

TEST_F(HandOverTest, LaterLaunchRaisesTheWindowAndOpensItsFiles) {
    window().showMinimized();
    app.openHandedOver({sampleM4A(folder, "ep.m4a")});
    QApplication::processEvents();
    ASSERT_TRUE(settle(workspace()));
    EXPECT_FALSE(window().isMinimized());
    EXPECT_EQ(episodeNames(), QStringList{"ep.m4a"});
}

} // namespace
} // namespace vellumark::test
