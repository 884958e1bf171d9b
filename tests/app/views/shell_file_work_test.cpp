// Saving off the main thread with the real progress dialog, and the progress of opening.
#include "../model/model_test_files.h"
#include "fake_platform.h"
#include "model/workspace.h"
#include "platform/desktop_platform.h"
#include "records/vellumark_error.h"
#include "shell/opening_progress.h"
#include "slow_file.h"
#include "tagged_file/tagged_file.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace vellumark::test {
namespace {

using namespace std::chrono_literals;

// A save that keeps reporting progress until it is told to stop (or 10 s pass), like a long
// copy of a large file.
SaveProgress untilStopped(const SaveProgress& progress) {
    // The wrapper copies `progress`, so it can outlive the caller's argument. Each of the 2000
    // rounds reports half of what was written, in whole numbers: a call with (1, 2) relays 0 of 2,
    // so the work never looks finished while it waits. A false from `progress` is passed on at
    // once as the order to stop.
    return [progress](std::uint64_t written, std::uint64_t total) {
        for (int i = 0; i < 2000; ++i) {
            if (!progress(written / 2, total)) return false;
            std::this_thread::sleep_for(5ms);
        }
        // Reached when 2000 rounds of 5 ms went by without a stop; the true count then goes
        // through and the save can complete.
        return progress(written, total);
    };
}

// Presses Cancel once the dialog is up, remembering its text.
void cancelWhenShown(FileWorkRunner& runner, QString* label) {
    // A single shot that arms itself again every 10 ms until the dialog is visible. It runs in the
    // event loop of whoever waits next, so call this before the wait; `runner` and `label` must
    // outlive the last try.
    QTimer::singleShot(10, [&runner, label] {
        QProgressDialog* dialog = runner.dialog();
        if (!dialog || !dialog->isVisible()) return cancelWhenShown(runner, label);
        *label = dialog->labelText();
        const auto buttons = dialog->findChildren<QPushButton*>();
        // ASSERT_EQ returns from the lambda without a value, so the lambda must stay void; the
        // retry above returns a void call for the same reason.
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons.first()->text(), "Cancel");
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
    });
}

// Starts the work and waits for its reply; what the work threw.
std::exception_ptr runToEnd(DesktopPlatform& desktop, const FileWorkStep& step,
                            PlatformServices::FileWork work) {
    FileWorkReply* reply = desktop.runFileWork(step, std::move(work));
    std::exception_ptr failure;
    bool ended = false;
    // The failure is read while the signal is delivered, so nothing here needs the reply once it
    // has finished.
    QObject::connect(reply, &FileWorkReply::finished, [&] {
        failure = reply->failure();
        ended = true;
    });
    QSignalSpy finished(reply, &FileWorkReply::finished);
    // `ended` covers a finish that came before the spy was listening. The 15 s exceed the 10 s of
    // `untilStopped`, so a save that Cancel missed still ends and shows up as not cancelled.
    EXPECT_TRUE(ended || finished.wait(15000));
    return failure;
}

// An exception_ptr tells its type only by being thrown again. Null, meaning the work succeeded,
// and any other exception both count as not cancelled.
bool isCancelled(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const SaveCancelled&) {
        return true;
    } catch (...) {
    }
    return false;
}

// The call returns while the work still runs, and the main thread is never turned inside it:
// no event of the program can be handled halfway through another.
TEST(FileWorkTest, StartingWorkReturnsAtOnceAndTheProgressIsModeless) {
    DesktopPlatform desktop(0ms);
    // Atomic because the main thread sets it while the work polls it from another.
    std::atomic<bool> release{false};
    bool inside = false, turnedInside = false;
    QTimer ticker;
    // Due every millisecond, so an event loop turned within the call would fire it while `inside`
    // is set.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!inside) return;
        turnedInside = true;
        release = true; // else the work would never end
    });
    ticker.start(1);

    inside = true;
    FileWorkReply* reply = desktop.runFileWork({"a.mp3", 1, 1}, [&](const SaveProgress& progress) {
        while (!release && progress(0, 1)) std::this_thread::sleep_for(1ms);
    });
    inside = false;
    EXPECT_FALSE(turnedInside);
    EXPECT_FALSE(reply->isFinished());
    QSignalSpy finished(reply, &FileWorkReply::finished);
    // Runs during the wait below. The work is held until `release` is set at the end, so the
    // dialog is examined while work is surely under way.
    QTimer::singleShot(100, &ticker, [&] {
        QProgressDialog* dialog = desktop.fileWork().dialog();
        EXPECT_TRUE(dialog && dialog->isVisible());
        // A missing dialog counts as application modal, so the check fails instead of reading
        // through null.
        EXPECT_EQ(dialog ? dialog->windowModality() : Qt::ApplicationModal, Qt::NonModal);
        EXPECT_FALSE(QApplication::activeModalWidget());
        release = true;
    });
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(desktop.fileWork().dialog());
}

TEST(FileWorkTest, CancellingALongSaveLeavesTheFileAsItWas) {
    TemporaryFolder folder;
    const QString path = sampleM4A(folder, "long.m4a");
    const Bytes before = readFile(folder / "long.m4a");
    TaggedFile file = TaggedFile::open(folder / "long.m4a");
    file.tags.title = std::string(100000, 'x'); // the movie atom grows: the media moves

    DesktopPlatform desktop(0ms);
    QString label;
    // Armed first, because `runToEnd` blocks until the work is over and the click has to happen
    // during its wait.
    cancelWhenShown(desktop.fileWork(), &label);
    const auto failure = runToEnd(desktop, {"long.m4a", 1, 1}, [&](const SaveProgress& progress) {
        file.save(folder / "long.m4a", {}, untilStopped(progress));
    });
    EXPECT_TRUE(isCancelled(failure));
    EXPECT_TRUE(label.contains("long.m4a")) << label.toStdString();
    EXPECT_EQ(readFile(folder / "long.m4a"), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()),
                            std::filesystem::directory_iterator()),
              1)
        << "no temporary file left";
    EXPECT_FALSE(desktop.fileWork().dialog());
}

TEST(FileWorkTest, QuickWorkShowsNoDialogAndFailuresComeBack) {
    DesktopPlatform desktop;
    bool ran = false;
    // A null exception_ptr converts to false: nothing was thrown.
    EXPECT_FALSE(runToEnd(desktop, {"quick.mp3", 1, 1}, [&](const SaveProgress& progress) {
        ran = progress(1, 1);
        EXPECT_NE(QThread::currentThread(), qApp->thread());
    }));
    EXPECT_TRUE(ran);
    EXPECT_FALSE(desktop.fileWork().dialog());
    const auto failure = runToEnd(desktop, {"bad.mp3", 1, 1},
                                  [](const SaveProgress&) { throw VellumarkError("broken"); });
    EXPECT_THROW(std::rethrow_exception(failure), VellumarkError);
}

TEST(FileWorkTest, ABatchSharesOneDialogAndCancelStopsTheRest) {
    DesktopPlatform desktop(0ms);
    const auto slowly = [](const SaveProgress& progress) {
        // Five steps of 30 ms keep the work going for about 150 ms, time for the dialog to appear.
        for (int i = 0; i < 5 && progress(std::uint64_t(i), 5); ++i)
            std::this_thread::sleep_for(30ms);
    };
    EXPECT_FALSE(runToEnd(desktop, {"a.m4b", 1, 3}, slowly));
    // Step 1 of 3 has ended, yet the dialog stays up for the rest of the batch.
    QProgressDialog* dialog = desktop.fileWork().dialog();
    ASSERT_TRUE(dialog);
    QString label;
    cancelWhenShown(desktop.fileWork(), &label);
    // No file is saved here, so the work itself turns the refusal to go on into the exception that
    // `isCancelled` looks for.
    const auto untilCancelled = [](const SaveProgress& progress) {
        if (!untilStopped(progress)(1, 2)) throw SaveCancelled();
    };
    EXPECT_TRUE(isCancelled(runToEnd(desktop, {"b.m4b", 2, 3}, untilCancelled)));
    EXPECT_EQ(label, "2 of 3 — b.m4b");
    // Step 3 never started; the cancelled step 2 is what closes the dialog.
    EXPECT_FALSE(desktop.fileWork().dialog());
}

// Opening many files, or slow ones: the count read so far shows after the delay, and Cancel
// stops the opening, keeping what was added.
TEST(OpeningProgressTest, ALongOpeningShowsTheCountAndCancelStopsIt) {
    TemporaryFolder folder;
    FakePlatform platform;
    Workspace workspace{platform};
    QWidget window;
    auto* progress = new OpeningProgress(workspace, &window, 0ms);
    SlowFile slow(folder, "b.mp3");
    workspace.open({sampleMP3(folder, "a.mp3"), slow.path(), sampleMP3(folder, "c.mp3")});
    // Waits until the first file is in and the slow second one is being read, which is the state
    // the label's "1 of 3" describes.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return progress->dialog() && workspace.episodes().size() == 1 && slow.isBeingRead();
        },
        5000));
    QProgressDialog* dialog = progress->dialog();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
    EXPECT_EQ(dialog->labelText(), "Opening episodes: 1 of 3 read");

    const auto buttons = dialog->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.first()->text(), "Cancel");
    QTest::mouseClick(buttons.first(), Qt::LeftButton);
    // Checked straight after the click with no wait between: Cancel takes effect before the click
    // returns.
    EXPECT_FALSE(workspace.isOpening());
    EXPECT_FALSE(progress->dialog());
    // Must hold before the selected episode is dereferenced below. The first file stays, while the
    // slow one and the one behind it are not added.
    ASSERT_EQ(workspace.episodes().size(), 1u);
    EXPECT_EQ(workspace.selected()->fileName(), "a.mp3");
}

} // namespace
} // namespace vellumark::test
