// Saving off the main thread with the real progress dialog.
#include "../model/model_test_files.h"
#include "platform/desktop_platform.h"
#include "records/vellumark_error.h"
#include "tagged_file/tagged_file.h"

#include <QApplication>
#include <QPushButton>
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
    return [progress](std::uint64_t written, std::uint64_t total) {
        for (int i = 0; i < 2000; ++i) {
            if (!progress(written / 2, total)) return false;
            std::this_thread::sleep_for(5ms);
        }
        return progress(written, total);
    };
}

// Presses Cancel once the dialog is up, remembering its text.
void cancelWhenShown(FileWorkRunner& runner, QString* label) {
    QTimer::singleShot(10, [&runner, label] {
        QProgressDialog* dialog = runner.dialog();
        if (!dialog || !dialog->isVisible()) return cancelWhenShown(runner, label);
        *label = dialog->labelText();
        const auto buttons = dialog->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons.first()->text(), "Cancel");
        QTest::mouseClick(buttons.first(), Qt::LeftButton);
    });
}

TEST(FileWorkTest, CancellingALongSaveLeavesTheFileAsItWas) {
    TemporaryFolder folder;
    const QString path = sampleM4A(folder, "long.m4a");
    const Bytes before = readFile(folder / "long.m4a");
    TaggedFile file = TaggedFile::open(folder / "long.m4a");
    file.tags.title = std::string(100000, 'x'); // the movie atom grows: the media moves

    DesktopPlatform desktop(0ms);
    QString label;
    cancelWhenShown(desktop.fileWork(), &label);
    bool paintedMeanwhile = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { paintedMeanwhile = true; });
    ticker.start(1);
    EXPECT_THROW(desktop.runFileWork({"long.m4a", 1, 1},
                                     [&](const SaveProgress& progress) {
                                         file.save(folder / "long.m4a", {}, untilStopped(progress));
                                     }),
                 SaveCancelled);
    EXPECT_TRUE(paintedMeanwhile) << "the main thread kept turning";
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
    desktop.runFileWork({"quick.mp3", 1, 1}, [&](const SaveProgress& progress) {
        ran = progress(1, 1);
        EXPECT_NE(QThread::currentThread(), qApp->thread());
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(desktop.fileWork().dialog());
    EXPECT_THROW(desktop.runFileWork({"bad.mp3", 1, 1},
                                     [](const SaveProgress&) { throw VellumarkError("broken"); }),
                 VellumarkError);
}

TEST(FileWorkTest, ABatchSharesOneDialogAndCancelStopsTheRest) {
    DesktopPlatform desktop(0ms);
    const auto slowly = [](const SaveProgress& progress) {
        for (int i = 0; i < 5 && progress(std::uint64_t(i), 5); ++i)
            std::this_thread::sleep_for(30ms);
    };
    desktop.runFileWork({"a.m4b", 1, 3}, slowly);
    QProgressDialog* dialog = desktop.fileWork().dialog();
    ASSERT_TRUE(dialog);
    QString label;
    cancelWhenShown(desktop.fileWork(), &label);
    const auto untilCancelled = [](const SaveProgress& progress) {
        if (!untilStopped(progress)(1, 2)) throw SaveCancelled();
    };
    EXPECT_THROW(desktop.runFileWork({"b.m4b", 2, 3}, untilCancelled), SaveCancelled);
    EXPECT_EQ(label, "2 of 3 — b.m4b");
    EXPECT_FALSE(desktop.fileWork().dialog());
}

} // namespace
} // namespace vellumark::test
