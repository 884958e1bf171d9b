// Every way out of the program passes the unsaved-changes question.
#include "shell/alert_presenter.h"
#include "shell_fixture.h"
#include "workspace_waits.h"

#include <QMessageBox>

namespace vellumark::test {
namespace {

class QuitTest : public ShellTest {
protected:
    std::shared_ptr<Episode> openEdited(const std::string& name) {
        openAndWait(workspace(), {sampleMP3(folder, name)});
        auto episode = workspace().episodes().back();
        Tags tags = episode->tags();
        tags.title = "Edited " + name;
        episode->setTags(tags);
        return episode;
    }

    // Closes the window the way a person does; true when it closed, once the saves it started
    // have ended.
    bool closeWindow() {
        window().close();
        EXPECT_TRUE(settle(workspace()));
        QApplication::processEvents();
        return !window().isVisible();
    }

    const QStringList quitButtons{"Save All", "Cancel", "Discard"};
};

TEST_F(QuitTest, NothingUnsavedQuitsWithoutAsking) {
    openAndWait(workspace(), {sampleMP3(folder, "clean.mp3")});
    EXPECT_TRUE(closeWindow());
    EXPECT_TRUE(platform.questions.empty());
}

TEST_F(QuitTest, CancelKeepsEverything) {
    const auto episode = openEdited("a.mp3");
    platform.answers = {"Cancel"};
    EXPECT_FALSE(closeWindow());
    ASSERT_EQ(platform.questions.size(), 1u);
    EXPECT_EQ(platform.questions[0].message, "You have unsaved changes.");
    EXPECT_EQ(platform.questions[0].informativeText, "Save them before quitting?");
    EXPECT_EQ(platform.questions[0].buttons, quitButtons);
    EXPECT_TRUE(episode->isDirty());
}

TEST_F(QuitTest, DiscardQuitsLeavingTheFilesAsTheyWere) {
    openEdited("a.mp3");
    openEdited("b.mp3");
    const Bytes a = readFile(folder / "a.mp3");
    const Bytes b = readFile(folder / "b.mp3");
    platform.answers = {"Discard"};
    EXPECT_TRUE(closeWindow());
    EXPECT_EQ(readFile(folder / "a.mp3"), a);
    EXPECT_EQ(readFile(folder / "b.mp3"), b);
}

TEST_F(QuitTest, SaveAllWritesAndQuits) {
    openEdited("a.mp3");
    platform.answers = {"Save All"};
    EXPECT_TRUE(closeWindow());
    EXPECT_EQ(TaggedFile::open(folder / "a.mp3").tags.title, "Edited a.mp3");
}

TEST_F(QuitTest, SaveAllWithAnUnwritableFileStaysOpenShowingWhy) {
    openEdited("fine.mp3");
    openEdited("locked.mp3");
    // A folder where the file was: no one can write it, not even root.
    std::filesystem::remove(folder / "locked.mp3");
    std::filesystem::create_directory(folder / "locked.mp3");
    platform.answers = {"Save All"};
    EXPECT_FALSE(closeWindow());
    EXPECT_EQ(TaggedFile::open(folder / "fine.mp3").tags.title, "Edited fine.mp3");
    ASSERT_TRUE(workspace().alert());
    EXPECT_EQ(workspace().alert(), QString("locked.mp3: Could not open the file: Is a directory"));
    ASSERT_TRUE(window().alerts()->box());
    EXPECT_TRUE(window().alerts()->box()->isVisible());
}

TEST_F(QuitTest, CtrlQAsksToo) {
    openEdited("a.mp3");
    platform.answers = {"Cancel"};
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QTest::keyClick(&window(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(platform.questions.size(), 1u);
    EXPECT_TRUE(window().isVisible());
}

// The question does not hold the program up: the window closes when it is answered, and
// closing again meanwhile asks nothing more.
TEST_F(QuitTest, TheWindowClosesWhenTheQuestionIsAnswered) {
    openEdited("a.mp3");
    platform.holdQuestions = true;
    platform.answers = {"Discard"};
    EXPECT_FALSE(closeWindow());
    EXPECT_FALSE(closeWindow());
    EXPECT_EQ(platform.questions.size(), 1u);
    ASSERT_TRUE(platform.answerHeldQuestion());
    QApplication::processEvents();
    EXPECT_FALSE(window().isVisible());
}

// Quitting while a save runs waits for it (no question, nothing torn), then quits.
TEST_F(QuitTest, QuittingWhileASaveRunsWaitsForItThenQuits) {
    const auto episode = openEdited("a.mp3");
    platform.holdFileWork = true;
    workspace().save(episode);
    window().close();
    QApplication::processEvents();
    EXPECT_TRUE(window().isVisible());

    platform.releaseFileWork();
    ASSERT_TRUE(settle(workspace()));
    QApplication::processEvents();
    EXPECT_FALSE(window().isVisible());
    EXPECT_TRUE(platform.questions.empty());
    EXPECT_EQ(platform.fileWork.size(), 1u);
    EXPECT_EQ(TaggedFile::open(folder / "a.mp3").tags.title, "Edited a.mp3");
}

// What the save left unsaved is still asked about.
TEST_F(QuitTest, WhatIsStillUnsavedAfterTheSaveIsAskedAbout) {
    const auto saved = openEdited("a.mp3");
    openEdited("b.mp3");
    platform.holdFileWork = true;
    workspace().save(saved);
    window().close();
    QApplication::processEvents();
    EXPECT_TRUE(platform.questions.empty());
    platform.answers = {"Cancel"};
    platform.releaseFileWork();
    ASSERT_TRUE(settle(workspace()));
    QApplication::processEvents();
    EXPECT_TRUE(window().isVisible());
    ASSERT_EQ(platform.questions.size(), 1u);
    EXPECT_EQ(platform.questions[0].buttons, quitButtons);
}

} // namespace
} // namespace vellumark::test
