/*
 * Saves and closes edited episodes in a Workspace and checks the files on disk, the dirty state,
 * the errors and the alert. FakePlatform runs the file work on the main thread, either inside the
 * save call or, with holdFileWork set, when the test releases it; its keepGoing hook lets a test
 * cancel or interfere in the middle of a write. Closing a dirty episode asks a question, whose
 * answer must be scripted before close() is called, since the fake throws on an unscripted one.
 * Tests that close episodes hold on to them by pointer, as the indexes shift.
 */
#include "fake_platform.h"
#include "file_cutter.h"
#include "interrupted_save.h"
#include "model/workspace.h"
#include "model_test_files.h"
#include "workspace_waits.h"

#include <QSignalSpy>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace vellumark {
namespace {

using test::qtPath;

class WorkspaceSaveTest : public ::testing::Test {
protected:
    // Opens the files and gives each a new title, so each is dirty.
    void openEdited(const QStringList& paths) {
        test::openAndWait(workspace, paths);
        // Goes through the whole workspace, not just the paths given, so files opened earlier
        // would be retitled as well.
        for (const auto& episode : workspace.episodes()) retitle(*episode, "Edited");
    }
    static void retitle(Episode& episode, const std::string& title) {
        // Tags are replaced as a whole, so a copy is edited and the other fields go back
        // unchanged.
        Tags edited = episode.tags();
        edited.title = title;
        episode.setTags(edited);
    }
    std::shared_ptr<Episode> episode(std::size_t index) const {
        // at() throws on a bad index, so a missing episode fails the test instead of reading past
        // the end.
        return workspace.episodes().at(index);
    }
    QUuid idOf(std::size_t index) const { return episode(index)->id(); }

    test::TemporaryFolder folder;
    FakePlatform platform;
    Workspace workspace{platform};
};

TEST_F(WorkspaceSaveTest, SaveRunsTheFileWorkThroughThePlatformAndAnnouncesIt) {
    openEdited({test::sampleM4A(folder, "a.m4a")});
    int lists = 0;
    QObject::connect(&workspace, &Workspace::episodesChanged, [&] { ++lists; });
    std::vector<std::uint64_t> reports;
    // Called before each progress report; returning true lets the write go on.
    platform.keepGoing = [&](const FileWorkStep&, std::uint64_t written, std::uint64_t) {
        reports.push_back(written);
        return true;
    };

    test::saveAndWait(workspace, episode(0));
    // Nothing is dirty any more, so this call must start no file work; the count of one below
    // covers both calls.
    test::saveAndWait(workspace, nullptr);

    EXPECT_FALSE(episode(0)->isDirty());
    EXPECT_EQ(TaggedFile::open(folder / "a.m4a").tags.title, "Edited");
    ASSERT_EQ(platform.fileWork.size(), 1u);
    EXPECT_EQ(platform.fileWork[0].fileName, "a.m4a");
    EXPECT_EQ(platform.fileWork[0].count, 1);
    EXPECT_FALSE(reports.empty());
    EXPECT_EQ(lists, 1);
    EXPECT_FALSE(workspace.alert());
}

TEST_F(WorkspaceSaveTest, SaveAllWalksTheDirtyEpisodesAndKeepsTheLastFailure) {
    openEdited({test::sampleMP3(folder, "a.mp3"), test::sampleMP3(folder, "b.mp3"),
                test::sampleM4A(folder, "c.m4a"), test::sampleMP3(folder, "d.mp3")});
    // Putting back the tags read from the file makes the episode clean again: dirty means
    // different from the file, not touched since opening.
    episode(2)->setTags(episode(2)->file().tags); // clean: skipped
    std::filesystem::remove(folder / "a.mp3");
    std::filesystem::remove(folder / "b.mp3");

    test::saveAllAndWait(workspace);

    // The step that failed, without the file's path: the name is in front of it.
    const QString missing = QStringLiteral("Could not open the file: No such file or directory");
    // Each failed episode keeps its own error, while the alert below holds just the later one, for
    // b.mp3. A failure does not stop the batch, so d.mp3 is still saved.
    for (std::size_t failed : {0u, 1u}) {
        EXPECT_EQ(episode(failed)->error(), missing);
        EXPECT_TRUE(episode(failed)->isDirty());
    }
    EXPECT_FALSE(episode(3)->isDirty());
    EXPECT_EQ(workspace.alert(), "b.mp3: " + missing);
    ASSERT_EQ(platform.fileWork.size(), 3u);
    EXPECT_EQ(platform.fileWork[2].fileName, "d.mp3");
    // The index counts from 1 and the total leaves out the clean c.m4a: a.mp3 is 1 of 3, b.mp3 2
    // of 3 and d.mp3 3 of 3.
    EXPECT_EQ(platform.fileWork[2].index, 3);
    EXPECT_EQ(platform.fileWork[2].count, 3);
}

TEST_F(WorkspaceSaveTest, ACancelledSaveIsNoFailureAndEndsTheBatch) {
    openEdited({test::sampleM4A(folder, "a.m4a"), test::sampleM4A(folder, "b.m4a"),
                test::sampleM4A(folder, "c.m4a")});
    const Bytes before = test::readFile(folder / "b.m4a");
    // Lets the first file through and presses Cancel on the second, b.m4a.
    platform.keepGoing = [](const FileWorkStep& step, std::uint64_t, std::uint64_t) {
        return step.index != 2;
    };

    test::saveAllAndWait(workspace);

    EXPECT_FALSE(episode(0)->isDirty());
    EXPECT_TRUE(episode(1)->isDirty());
    EXPECT_TRUE(episode(2)->isDirty());
    EXPECT_FALSE(episode(1)->error());
    EXPECT_FALSE(workspace.alert());
    EXPECT_EQ(test::readFile(folder / "b.m4a"), before);
    // Two pieces of work, for a.m4a and b.m4a: the cancel ends the batch before c.m4a is started,
    // which therefore stays dirty.
    EXPECT_EQ(platform.fileWork.size(), 2u);
}

TEST_F(WorkspaceSaveTest, AFileWrittenButNotReadBackIsReportedAndStaysDirty) {
    // The episode is opened through a link; while the file is written the link is pointed
    // elsewhere, so the write lands but the read back fails.
    test::sampleM4A(folder, "real.m4a");
    std::filesystem::create_symlink(folder / "real.m4a", folder / "ep.m4a");
    openEdited({qtPath(folder / "ep.m4a")});
    // A copy taken before the save, to show that a failed read back leaves the episode's idea of
    // its file untouched.
    const TaggedFile before = episode(0)->file();
    platform.keepGoing = [&](const FileWorkStep&, std::uint64_t, std::uint64_t) {
        // Removes the link itself, not real.m4a. The new link points at a file that does not
        // exist, so reading back through it fails.
        std::filesystem::remove(folder / "ep.m4a");
        std::filesystem::create_symlink(folder / "gone.m4a", folder / "ep.m4a");
        platform.keepGoing = nullptr;
        return true;
    };

    test::saveAndWait(workspace, episode(0));

    // The new title did reach the real file. The episode stays dirty all the same, because it is
    // still compared with what was read before the save.
    EXPECT_EQ(TaggedFile::open(folder / "real.m4a").tags.title, "Edited");
    EXPECT_TRUE(episode(0)->isDirty());
    EXPECT_EQ(episode(0)->file(), before);
    EXPECT_EQ(episode(0)->error(), QString("No such file or directory"));
    EXPECT_EQ(workspace.alert(), QString("ep.m4a: No such file or directory"));
}

class WorkspaceCloseTest : public WorkspaceSaveTest {
protected:
    // Leaves the three episodes clean, so that a question can come only from one the test
    // retitles.
    void openThree() {
        test::openAndWait(workspace,
                          {test::sampleMP3(folder, "a.mp3"), test::sampleMP3(folder, "b.mp3"),
                           test::sampleMP3(folder, "c.mp3")});
    }
};

TEST_F(WorkspaceCloseTest, TheSelectionIsRepaired) {
    struct Case {
        std::size_t selected, closed;
        std::optional<std::size_t> after; // index before closing
    };
    // Closing the selected first episode selects the second, closing the last selects the one
    // before it, and closing the middle one selects the one after it. In the fourth case another
    // episode is closed and the selection stays.
    for (const Case& step : {Case{0, 0, 1}, Case{2, 2, 1}, Case{1, 1, 2}, Case{0, 2, 0}}) {
        SCOPED_TRACE(testing::Message() << step.selected << " " << step.closed);
        // A new folder for each round makes these different files from the last round's, though
        // the names repeat.
        test::TemporaryFolder files;
        test::openAndWait(workspace,
                          {test::sampleMP3(files, "a.mp3"), test::sampleMP3(files, "b.mp3"),
                           test::sampleMP3(files, "c.mp3")});
        // Taken as an id before closing, because closing shifts the indexes.
        const QUuid expected = idOf(*step.after);
        workspace.setSelection(idOf(step.selected));
        workspace.close(episode(step.closed));
        EXPECT_EQ(workspace.episodes().size(), 2u);
        EXPECT_EQ(workspace.selection(), expected);
        while (!workspace.episodes().empty()) workspace.close(episode(0));
    }

    test::openAndWait(workspace, {test::sampleMP3(folder, "only.mp3")});
    workspace.close(episode(0));
    EXPECT_FALSE(workspace.selection());
    EXPECT_TRUE(platform.questions.empty());
}

TEST_F(WorkspaceCloseTest, ADirtyEpisodeAsksFirst) {
    openThree();
    retitle(*episode(1), "Edited");
    const Bytes before = test::readFile(folder / "b.mp3");
    const auto edited = episode(1);

    platform.answers.push_back("Cancel");
    workspace.close(edited);
    EXPECT_EQ(workspace.episodes().size(), 3u);
    EXPECT_TRUE(edited->isDirty());

    platform.answers.push_back("Don\u2019t Save");
    workspace.close(edited);
    EXPECT_EQ(workspace.episodes().size(), 2u);
    // Don't Save must leave the file byte for byte as it was, not merely keep its old title.
    EXPECT_EQ(test::readFile(folder / "b.mp3"), before);

    ASSERT_EQ(platform.questions.size(), 2u);
    EXPECT_EQ(platform.questions[0].message, "Save changes to \u201cb.mp3\u201d before closing?");
    EXPECT_EQ(platform.questions[0].buttons, QStringList({"Save", "Cancel", "Don\u2019t Save"}));
}

// The question returns before it is answered; an answer about an episode closed meanwhile (by
// a second close answered first) does nothing.
TEST_F(WorkspaceCloseTest, TheEpisodeClosesWhenTheQuestionIsAnswered) {
    openThree();
    retitle(*episode(1), "Edited");
    const auto edited = episode(1);
    platform.holdQuestions = true;
    // The fake takes an answer when the question is asked, so the first close gets Save and the
    // second Don't Save.
    platform.answers = {"Save", "Don\u2019t Save"};
    workspace.close(edited);
    workspace.close(edited);
    EXPECT_EQ(workspace.episodes().size(), 3u);

    // Swaps the held answers so that the second question is answered first and the episode is gone
    // when Save arrives.
    std::swap(platform.heldAnswers.front(), platform.heldAnswers.back());
    ASSERT_TRUE(platform.answerHeldQuestion()); // Don't Save
    EXPECT_EQ(workspace.episodes().size(), 2u);
    ASSERT_TRUE(platform.answerHeldQuestion()); // Save, for an episode no longer open
    ASSERT_TRUE(test::settle(workspace));
    EXPECT_TRUE(platform.fileWork.empty());
    EXPECT_NE(TaggedFile::open(folder / "b.mp3").tags.title, "Edited");
}

TEST_F(WorkspaceCloseTest, SaveInTheQuestionClosesOnlyWhenTheSaveWorked) {
    openThree();
    retitle(*episode(0), "Saved on close");
    retitle(*episode(1), "Cannot be saved");
    std::filesystem::remove(folder / "b.mp3");
    // Held by pointer because closing a.mp3 moves this episode from index 1 to index 0, as checked
    // below.
    const auto failing = episode(1);

    platform.answers = {"Save", "Save"};
    workspace.close(episode(0));
    workspace.close(failing);
    ASSERT_TRUE(test::settle(workspace));

    EXPECT_EQ(TaggedFile::open(folder / "a.mp3").tags.title, "Saved on close");
    ASSERT_EQ(workspace.episodes().size(), 2u);
    EXPECT_EQ(episode(0), failing);
    ASSERT_TRUE(failing->error());
    EXPECT_EQ(workspace.alert(), "b.mp3: " + *failing->error());
}

// A save that finds an earlier one interrupted settles it first and says so in the alert.
TEST_F(WorkspaceSaveTest, SavingAFileWhoseSaveWasInterruptedSaysSoAndSaves) {
    openEdited({test::sampleM4A(folder, "a.m4a")});
    // Planted after the file was opened, so that it is the save, not the opening, that finds the
    // journal.
    test::plantInterruptedSave(folder / "a.m4a");

    test::saveAndWait(workspace, episode(0));
    EXPECT_FALSE(episode(0)->isDirty());
    EXPECT_EQ(TaggedFile::open(folder / "a.m4a").tags.title, "Edited");
    EXPECT_EQ(workspace.alert(),
              QString("a.m4a: an interrupted save was undone; the file is as it was before that "
                      "save."));
}

// Another program re-exporting an episode while it is saved, cutting it short at random
// moments: the save fails with a sentence or goes through, and the other episodes' edits stay.
TEST_F(WorkspaceSaveTest, AFileCutShortWhileItIsSavedLosesNoOtherEpisodesEdits) {
    openEdited({test::sampleMP3(folder, "a.mp3"), test::sampleM4A(folder, "b.m4a")});
    retitle(*episode(0), "Keep me");
    const Bytes original = test::readFile(folder / "b.m4a");
    const test::FileCutter cutter(folder / "b.m4a", original, 5);
    for (int round = 0; round < 30; ++round) {
        // The file may be cut at this moment, so an exception is as good as a successful read; the
        // round goes on either way.
        try {
            Episode::readFile(test::qtPath(folder / "b.m4a")); // as opening it does
        } catch (const std::exception&) {
        }
        // A title not used before, from Round 0 to Round 29, makes the episode dirty again after a
        // save that went through, so each round has something to write.
        retitle(*episode(1), "Round " + std::to_string(round));
        test::saveAndWait(workspace, episode(1));
    }
    EXPECT_TRUE(episode(0)->isDirty());
    EXPECT_EQ(episode(0)->tags().title, "Keep me");
}

// Another program holding the file: the save waits, and its progress says for what.
TEST_F(WorkspaceSaveTest, ASaveWaitingForAnotherProgramSaysSoInItsProgress) {
    openEdited({test::sampleM4A(folder, "a.m4a")});
    // A flock lock belongs to the open file description, so this separate open stands in for
    // another program even within one process.
    const int holder = ::open((folder / "a.m4a").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    // The fake does the save on the main thread, which is then busy waiting, so another thread has
    // to let go. Closing the descriptor releases the lock.
    std::thread release([holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        ::close(holder);
    });
    test::saveAndWait(workspace, episode(0));
    release.join();
    EXPECT_FALSE(episode(0)->isDirty());
    // Exactly one note is expected, however often the lock is tried during the wait of over a
    // second.
    EXPECT_EQ(platform.fileWorkNotes,
              QStringList{"Waiting for another program to finish with a.m4a…"});
}

// The editor stays usable while its episode is saved: edits made meanwhile are kept, and a save
// asked for meanwhile runs after the first, once however often it was asked for.
TEST_F(WorkspaceSaveTest, ASaveEndsWithItsSignalAndKeepsEditsMadeWhileItRan) {
    openEdited({test::sampleM4A(folder, "a.m4a")});
    const auto edited = episode(0);
    // Without this the fake would do the writing inside save(), leaving no moment at which the
    // save is still running.
    platform.holdFileWork = true;
    QSignalSpy finished(&workspace, &Workspace::saveFinished);

    workspace.save(edited);
    EXPECT_TRUE(workspace.isSaving(*edited));
    retitle(*edited, "Later");
    workspace.save(edited);
    workspace.save(edited);
    EXPECT_EQ(platform.fileWork.size(), 1u);

    platform.releaseFileWork();
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(finished[0][0].value<std::shared_ptr<Episode>>(), edited);
    EXPECT_EQ(finished[0][1].value<Workspace::SaveOutcome>(), Workspace::SaveOutcome::saved);
    // The first save writes the title as it was when the save was asked for; the later edit stays
    // in the episode and keeps it dirty.
    EXPECT_EQ(TaggedFile::open(folder / "a.m4a").tags.title, "Edited");
    EXPECT_EQ(edited->tags().title, "Later");
    EXPECT_TRUE(edited->isDirty());

    // The save asked for meanwhile has started by itself once the first ended, and is held in its
    // turn.
    ASSERT_EQ(platform.fileWork.size(), 2u);
    platform.releaseFileWork();
    ASSERT_TRUE(test::settle(workspace));
    EXPECT_EQ(TaggedFile::open(folder / "a.m4a").tags.title, "Later");
    EXPECT_FALSE(edited->isDirty());
    // Three calls to save() made two pieces of work: the two made during the first save count as
    // one.
    EXPECT_EQ(platform.fileWork.size(), 2u);
}

TEST_F(WorkspaceCloseTest, ClosingAnEpisodeBeingSavedWaitsForTheSave) {
    openThree();
    retitle(*episode(1), "Saved, then closed");
    const auto saving = episode(1);
    platform.holdFileWork = true;
    workspace.save(saving);
    // The episode is still dirty here, yet no question may come up: the save under way already
    // decides what happens to the edits. The close is remembered and carried out once the save
    // ends.
    workspace.close(saving);
    EXPECT_EQ(workspace.episodes().size(), 3u);

    platform.releaseFileWork();
    ASSERT_TRUE(test::settle(workspace));
    EXPECT_EQ(TaggedFile::open(folder / "b.mp3").tags.title, "Saved, then closed");
    EXPECT_EQ(workspace.episodes().size(), 2u);
    EXPECT_TRUE(platform.questions.empty());
}

} // namespace
} // namespace vellumark
