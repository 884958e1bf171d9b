// The waveform strip above the chapter grid: markers dragged with the mouse (and snapped to
// pauses), the play head on the keyboard, and playing through a real audio stack into a
// PulseAudio null sink (no sound card needed).
#include "base/time_text.h"
#include "editors/chapter_editor.h"
#include "editors/chapter_table_model.h"
#include "fake_platform.h"
#include "model/episode_waveform.h"
#include "platform/audio_playback.h"
#include "test_support.h"
#include "widgets/waveform_strip.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QUndoStack>
#include <cstdlib>
#include <gtest/gtest.h>

namespace vellumark {
namespace {

namespace fs = std::filesystem;
using Column = ChapterTableModel::Column;

// Thirty seconds of a tone at half scale with two silent stretches: 2 s to 3.5 s and 20 s to
// 21 s, made by ffmpeg once per test run.
const fs::path& pausedAudio() {
    // Both statics are set up on the first call and kept until the program ends, so the editors
    // share one file. The folder comes first because the lambda below builds its path inside it.
    static test::TemporaryFolder folder;
    static const fs::path path = [] {
        const fs::path made = folder / "paused.mp3";
        // Inside its range a between() gives 1, so the sum is non-zero in either silence and if()
        // picks 0 there. At t = 2.7 the sum is 1 and the sample 0; at t = 10 the sum is 0 and the
        // tone plays. -nostdin keeps ffmpeg from reading the test's input.
        const std::string command =
            "ffmpeg -v error -nostdin -f lavfi -i "
            "\"aevalsrc='if(between(t,2,3.5)+between(t,20,21),0,0.5*sin(2*PI*440*t))':"
            "s=44100:d=30\" -c:a libmp3lame -b:a 64k -y " +
            test::shellQuoted(made);
        // A throw here leaves the static path uninitialised, so the next call runs ffmpeg again
        // instead of handing out a path to a missing file.
        if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed");
        return made;
    }();
    return path;
}

std::vector<std::int64_t> startsOf(const Chapters& chapters) {
    std::vector<std::int64_t> starts;
    for (const ChapterMark& mark : chapters) starts.push_back(mark.start);
    return starts;
}

// Read together with startsOf: the starts show that the list is sorted, the titles show which
// chapter went where.
std::vector<std::string> titlesOf(const Chapters& chapters) {
    std::vector<std::string> titles;
    for (const ChapterMark& mark : chapters) titles.push_back(mark.title);
    return titles;
}

// A chapter editor on the paused audio, shown in an active window so shortcuts work.
struct StripEditor {
    // Declared before the editor, which is constructed with it, and so destroyed after it.
    FakeDesktop platform;
    // The 30'000 ms match the length of the audio made above. The End key case and the zoom test
    // count on this figure.
    ChapterEditor editor{platform, false, 30'000};

    StripEditor() {
        editor.setChapters({{0, std::nullopt, "Intro"},
                            {4'000, std::nullopt, "Talk"},
                            {6'000, std::nullopt, "End"}});
        editor.setAudio(QString::fromStdString(pausedAudio().string()));
        editor.resize(900, 600);
        editor.show();
        editor.activateWindow();
        // EXPECT, because googletest's ASSERT macros return from the function and cannot be used
        // in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&editor));
    }

    WaveformStrip& strip() { return *editor.strip(); }
    const Chapters& chapters() { return editor.chapters(); }

    // Call this before reading pauses(), since they are found some time after the audio is set.
    // The tone has exactly two silences, so another count means the snapping cases below would
    // work on wrong edges.
    void waitForPauses() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor.waveform()->pausesSettled(); }, 10'000));
        ASSERT_EQ(editor.waveform()->pauses().size(), 2u);
    }

    // A mouse event at the time `ms` on the strip, below the markers' number boxes.
    void mouse(QEvent::Type type, std::int64_t ms,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // The x comes from the strip's own mapping, so a time lands on its pixel whatever the
        // zoom.
        const QPointF at(strip().xOf(ms), strip().height() / 2.0);
        // Qt's convention: a release no longer lists its button among those held, while a move
        // keeps the held button but names none as its cause.
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, strip().mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(&strip(), &event);
    }
    // Leaves the button down, so that a test can look at the state in mid-drag or press Escape;
    // the caller sends the release. drag(6'000, 3'000) presses at 6'000, then moves to 4'500 and
    // 3'000. The press carries no modifiers, so Shift counts from the moves on.
    void drag(std::int64_t fromMs, std::int64_t toMs,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        mouse(QEvent::MouseButtonPress, fromMs);
        mouse(QEvent::MouseMove, (fromMs + toMs) / 2, modifiers);
        mouse(QEvent::MouseMove, toMs, modifiers);
    }
};

TEST(WaveformStrip, DraggingAMarkerMovesItsChapterAsOneUndoableStep) {
    StripEditor view;
    // The grid's start follows the marker while it moves; the list is sorted when it is let go.
    view.drag(6'000, 3'000);
    // The time comes from a pixel, so it can be off by a pixel's worth: about 33 ms if 30 s were
    // spread over 900 pixels. The chapter is still at index 2 although it now starts before
    // "Talk".
    EXPECT_NEAR(double(view.chapters()[2].start), 3'000, view.strip().msPerPixel());
    EXPECT_EQ(view.chapters()[2].title, "End");
    view.mouse(QEvent::MouseButtonRelease, 3'000);
    EXPECT_EQ(titlesOf(view.chapters()), (std::vector<std::string>{"Intro", "End", "Talk"}));
    // Two moves and the sorting at the release make one step, so a single undo has to bring back
    // both the time and the order.
    EXPECT_EQ(view.editor.undoStack()->count(), 1);
    view.editor.undoStack()->undo();
    EXPECT_EQ(startsOf(view.chapters()), (std::vector<std::int64_t>{0, 4'000, 6'000}));
    EXPECT_EQ(titlesOf(view.chapters()), (std::vector<std::string>{"Intro", "Talk", "End"}));

    // Escape puts the marker back and leaves no step; the first chapter's marker stays put.
    view.drag(4'000, 9'000);
    QTest::keyClick(&view.strip(), Qt::Key_Escape);
    // The button was still down when Escape came, so this release must not commit the drag that
    // was given up.
    view.mouse(QEvent::MouseButtonRelease, 9'000);
    EXPECT_EQ(startsOf(view.chapters()), (std::vector<std::int64_t>{0, 4'000, 6'000}));
    EXPECT_EQ(view.editor.undoStack()->count(), 1); // the undone step only
    // -1 stands for no marker being dragged.
    EXPECT_EQ(view.strip().draggedMarker(), -1);
    view.drag(0, 1'500);
    view.mouse(QEvent::MouseButtonRelease, 1'500);
    EXPECT_EQ(startsOf(view.chapters()), (std::vector<std::int64_t>{0, 4'000, 6'000}));

    // A click away from the markers sets the play head.
    view.mouse(QEvent::MouseButtonPress, 12'000);
    view.mouse(QEvent::MouseButtonRelease, 12'000);
    EXPECT_NEAR(double(view.strip().playHead()), 12'000, view.strip().msPerPixel());
    // Moving the play head is not an edit of the chapters, so it adds no undo step.
    EXPECT_EQ(view.editor.undoStack()->count(), 1);
}

TEST(WaveformStrip, ShiftSnapsADraggedMarkerToTheNearestPauseEdge) {
    StripEditor view;
    view.waitForPauses();
    // A copy, so the expected values below stay the same while the cases run.
    const Audio::Pause first = view.editor.waveform()->pauses().front();
    // The pause as made, to the peaks' resolution and the encoder's rounding.
    EXPECT_NEAR(double(first.startMs), 2'000, 80);
    EXPECT_NEAR(double(first.endMs), 3'500, 80);

    struct Case {
        std::int64_t to;
        Qt::KeyboardModifiers modifiers;
        std::int64_t expected;
    };
    // Expected values come from the edges as found, not from the nominal 2'000 and 3'500, because
    // a snap lands exactly on the found edge. With those nominal edges the drops would be at 3'800
    // (300 ms past the end, snaps), 1'600 (400 ms before the start, snaps), 3'800 without Shift
    // (stays) and 10'000 (far from both pauses).
    const Case cases[] = {
        {first.endMs + 300, Qt::ShiftModifier, first.endMs},
        {first.startMs - 400, Qt::ShiftModifier, first.startMs},
        {first.endMs + 300, Qt::NoModifier, first.endMs + 300},
        {10'000, Qt::ShiftModifier, 10'000}, // no pause edge within half a second
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        // Each case takes the marker from 4'000, where the undo at the end of the previous one put
        // it back.
        view.drag(4'000, c.to, c.modifiers);
        view.mouse(QEvent::MouseButtonRelease, c.to, c.modifiers);
        // Looked up by title because the release sorts the list: dropped at 10'000, "Talk" comes
        // after "End" at 6'000 and is no longer at index 1.
        const auto talk =
            std::find_if(view.chapters().begin(), view.chapters().end(),
                         [](const ChapterMark& mark) { return mark.title == "Talk"; });
        const std::int64_t dropped = talk->start;
        // A snapped start is the pause's own time and must match to the millisecond. An unsnapped
        // one is read from the mouse's pixel and gets a pixel of tolerance.
        if (c.modifiers == Qt::ShiftModifier && c.expected != c.to)
            EXPECT_EQ(dropped, c.expected);
        else
            EXPECT_NEAR(double(dropped), double(c.expected), view.strip().msPerPixel());
        view.editor.undoStack()->undo();
        // Stops the loop if the undo failed, since the next press at 4'000 would then miss the
        // marker.
        ASSERT_EQ(view.chapters()[1].start, 4'000);
    }
}

TEST(WaveformStrip, KeysMoveThePlayHeadAndTheTimeShowsIt) {
    StripEditor view;
    view.strip().setFocus();
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::int64_t expected;
        const char* shown;
    };
    // The cases build on one another, so their order matters: the play head goes 0, 1'000, 11'000,
    // 10'000, 0, 0, 30'000, 30'000, 0. A plain arrow moves it by one second, with Shift by ten.
    const Case cases[] = {
        {Qt::Key_Right, Qt::NoModifier, 1'000, "0:01"},
        {Qt::Key_Right, Qt::ShiftModifier, 11'000, "0:11"},
        {Qt::Key_Left, Qt::NoModifier, 10'000, "0:10"},
        {Qt::Key_Left, Qt::ShiftModifier, 0, "0:00"},
        {Qt::Key_Left, Qt::NoModifier, 0, "0:00"}, // not before the start
        {Qt::Key_End, Qt::NoModifier, 30'000, "0:30"},
        {Qt::Key_Right, Qt::ShiftModifier, 30'000, "0:30"}, // nor after the end
        {Qt::Key_Home, Qt::NoModifier, 0, "0:00"},
    };
    for (const Case& c : cases) {
        QTest::keyClick(&view.strip(), Qt::Key(c.key), c.modifiers);
        EXPECT_EQ(view.strip().playHead(), c.expected) << c.shown;
        EXPECT_EQ(view.editor.timeLabel()->text(), c.shown);
    }

    // The play head places chapters: a new one, then the current row's start.
    QTest::keyClick(&view.strip(), Qt::Key_Right, Qt::ShiftModifier); // 0:10
    // Adds a chapter at the play head, here 10'000, which makes it the last of four and the
    // current row.
    QTest::keyClick(&view.strip(), Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(startsOf(view.chapters()), (std::vector<std::int64_t>{0, 4'000, 6'000, 10'000}));
    EXPECT_EQ(view.editor.table()->currentIndex().row(), 3);
    QTest::keyClick(&view.strip(), Qt::Key_Home);
    QTest::keyClick(&view.strip(), Qt::Key_Right); // 0:01
    // Makes "End", the row at index 2 starting at 6'000, the current one, as the next shortcut
    // works on the current row.
    view.editor.table()->setCurrentIndex(
        view.editor.model()->index(2, view.editor.model()->columnOf(Column::title)));
    // Sets the current row's start to the play head. "End" goes from 6'000 to 1'000, and sorting
    // moves it from row 2 to row 1.
    QTest::keyClick(&view.strip(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(startsOf(view.chapters()), (std::vector<std::int64_t>{0, 1'000, 4'000, 10'000}));
    EXPECT_EQ(titlesOf(view.chapters())[1], "End");
    EXPECT_EQ(view.editor.table()->currentIndex().row(), 1); // the keyboard follows it
    // Takes back the new start and the move in one step; the chapter added at 10'000 is a separate
    // step and stays.
    view.editor.undoStack()->undo();
    EXPECT_EQ(titlesOf(view.chapters())[2], "End");
}

TEST(WaveformStrip, ZoomKeepsThePointedTimeAndStopsAtTenMillisecondsAPixel) {
    StripEditor view;
    WaveformStrip& strip = view.strip();
    // Before any zoom the strip shows the full 30 s across its width, and this is also the
    // coarsest scale it goes back to at the end.
    const double whole = strip.msPerPixel();
    EXPECT_NEAR(whole, 30'000.0 / strip.width(), 0.01);
    const double x = strip.xOf(20'000);
    // Halves the time per pixel while the time under x stays. As x stood for 20'000 ms counted
    // from 0, it now covers 10'000 ms from the left edge, so the view starts at about 10'000.
    strip.zoomAround(2, x);
    EXPECT_NEAR(strip.msPerPixel(), whole / 2, 0.01);
    EXPECT_NEAR(double(strip.msAt(x)), 20'000, 1);
    // The factor alone would go far below the limit, so the result is the limit itself and can be
    // compared exactly. The pointed time has to hold in the clamped case too.
    strip.zoomAround(1000, x);
    EXPECT_EQ(strip.msPerPixel(), WaveformStrip::finestMsPerPixel);
    EXPECT_NEAR(double(strip.msAt(x)), 20'000, 1);
    // Zoomed in, the strip asks for every sample of the region, within the peaks budget.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Finer peaks come in some time after the zoom, so this asks again for the best ones
            // over the visible range until a peak covers no more time than a pixel.
            return view.editor.waveform()
                       ->best(strip.viewStart(), strip.msAt(strip.width()))
                       .msPerPixel() <= WaveformStrip::finestMsPerPixel;
        },
        10'000));
    EXPECT_LE(view.editor.waveform()->peakBytes(), EpisodeWaveform::byteBudget);
    // Zooming out is clamped as well. With the whole audio in view there is nothing left to
    // scroll, so the view starts at 0 again, whatever time was pointed at.
    strip.zoomAround(0.0001, x);
    EXPECT_DOUBLE_EQ(strip.msPerPixel(), whole);
    EXPECT_EQ(strip.viewStart(), 0);
}

// Playing needs an audio output, which the test process only gets from a sound server made for
// it. Qt asks for the outputs once per process, so each case runs in a child process of this
// binary (the DISABLED_ cases below) with the server of its choosing.
class SoundServer {
public:
    // Reports no failure itself: on a missing program or an early exit it simply returns, and the
    // caller must ask running() before using the socket.
    SoundServer() {
        daemon_.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString home = QString::fromStdString(folder_.path().string());
        // Pointing these folders at the temporary one keeps the user's own PulseAudio settings and
        // runtime files out of the test.
        environment.insert("HOME", home);
        environment.insert("XDG_RUNTIME_DIR", home);
        environment.insert("XDG_CONFIG_HOME", home);
        daemon_.setProcessEnvironment(environment);
        // -n skips the default start script, so just the two modules named here are loaded.
        // Staying in the foreground keeps the daemon a child that QProcess can watch and end, and
        // the negative idle time keeps it up while no client is connected. Anonymous access spares
        // the client a cookie.
        daemon_.start("pulseaudio",
                      {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes",
                       "--use-pid-file=no", "-L", "module-null-sink", "-L",
                       "module-native-protocol-unix socket=" + socket() + " auth-anonymous=1"});
        if (!daemon_.waitForStarted(5'000)) return;
        for (int i = 0; i < 100 && daemon_.state() == QProcess::Running; ++i) {
            // A started process is not yet listening, so the appearance of the socket file is the
            // sign to go on. 100 rounds of 50 ms give it about five seconds, and the loop ends
            // early if the daemon exits.
            if (fs::exists(socket().toStdString())) return;
            QTest::qWait(50);
        }
    }
    // Asks the daemon to quit and kills it if it has not done so in three seconds. The last wait
    // collects the killed process before the QProcess is destroyed.
    ~SoundServer() {
        daemon_.terminate();
        if (!daemon_.waitForFinished(3'000)) daemon_.kill();
        daemon_.waitForFinished(1'000);
    }
    bool running() const {
        return daemon_.state() == QProcess::Running && fs::exists(socket().toStdString());
    }
    // Reading takes the output out of the process's buffer, so a second call would not return the
    // same text again.
    QString why() { return QString::fromLocal8Bit(daemon_.readAll()) + daemon_.errorString(); }
    QString socket() const { return QString::fromStdString((folder_ / "native").string()); }

private:
    // Declared before the daemon, so the folder that holds its socket is removed after the process
    // object is gone.
    test::TemporaryFolder folder_;
    QProcess daemon_;
};

// Runs the child cases matching `filter` with PULSE_SERVER at `server`; their output on failure.
void runChild(const QString& filter, const QString& server) {
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PULSE_SERVER", server);
    // The offscreen platform lets the child show its windows without a display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(environment);
    // The DISABLED_ prefix keeps the child cases out of a normal run; this flag lets them run
    // here, and the filter picks the wanted ones.
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=" + filter});
    const bool finished = child.waitForFinished(60'000);
    // Killed before its output is read, so that what a hanging child has printed so far still ends
    // up in the failure message.
    if (!finished) child.kill();
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_TRUE(finished) << "the child did not finish in a minute\n" << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code means little after a crash, but a child that died early has not printed
    // googletest's closing line.
    EXPECT_TRUE(output.contains("[  PASSED  ]")) << output.toStdString();
}

// The strip's menu sets what counts as a pause, one choice of each list at a time.
TEST(WaveformStrip, ItsMenuSetsThePauseRule) {
    StripEditor view;
    // The keyboard form of the request needs no pointer position, so empty points will do.
    QContextMenuEvent ask(QContextMenuEvent::Keyboard, QPoint(), QPoint());
    QApplication::sendEvent(&view.strip(), &ask);
    // Gives an empty list if no menu has that title, which then fails the comparisons of the
    // checked texts below.
    const auto choices = [&](const QString& title) {
        for (QMenu* menu : view.strip().findChildren<QMenu*>())
            if (menu->title() == title) return menu->actions();
        return QList<QAction*>();
    };
    const auto checked = [](const QList<QAction*>& actions) {
        QStringList texts;
        for (QAction* action : actions)
            if (action->isChecked()) texts << action->text();
        return texts;
    };
    const QList<QAction*> levels = choices("Pauses Quieter Than");
    const QList<QAction*> lengths = choices("Pauses at Least");
    EXPECT_EQ(checked(levels), QStringList{"-40 dBFS"});
    EXPECT_EQ(checked(lengths), QStringList{"0.8 s"});
    for (QAction* action : levels)
        if (action->text() == "-50 dBFS") action->trigger();
    for (QAction* action : lengths)
        if (action->text() == "1.5 s") action->trigger();
    // The choice of text must reach the rule in its own units: "1.5 s" becomes 1'500 ms.
    EXPECT_EQ(view.editor.waveform()->pauseRule().thresholdDb, -50);
    EXPECT_EQ(view.editor.waveform()->pauseRule().minimumMs, 1'500);
    // One text in the list also shows that the former choice, -40 dBFS, has lost its check mark.
    EXPECT_EQ(checked(levels), QStringList{"-50 dBFS"});
    EXPECT_EQ(checked(lengths), QStringList{"1.5 s"});
}

TEST(Playback, PlaysIntoANullSinkFromThePlayHeadAndFromAChapter) {
    SoundServer server;
    // A machine without a working PulseAudio daemon skips the test instead of failing it.
    if (!server.running())
        GTEST_SKIP() << "the PulseAudio daemon could not start: " << server.why().toStdString();
    // The pattern matches both DISABLED_Plays cases below, which run one after the other in the
    // same child.
    runChild("PlaybackChild.DISABLED_Plays*", "unix:" + server.socket());
}

TEST(Playback, WithoutASoundServerThePlayControlsSayWhy) {
    // Nothing is created in this folder, so the socket path given to the child leads nowhere and
    // no daemon is needed.
    test::TemporaryFolder nowhere;
    runChild("PlaybackChild.DISABLED_NoOutput*",
             QString::fromStdString("unix:" + (nowhere / "none").string()));
}

TEST(PlaybackChild, DISABLED_PlaysFromAChapterStartOnItsPlayCell) {
    StripEditor view;
    QPushButton* play = view.editor.playButton();
    ASSERT_TRUE(play->isEnabled()) << play->toolTip().toStdString();
    QTableView* table = view.editor.table();
    // Row 2 is "End", which starts at 6'000 ms.
    const QModelIndex cell =
        view.editor.model()->index(2, view.editor.model()->columnOf(Column::play));
    // A hidden column has no rectangle to click, so the click below would prove nothing.
    ASSERT_FALSE(table->isColumnHidden(cell.column()));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(cell).center());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.editor.playback()->position() >= 6'500; }, 10'000));
    // Stopped first, so the position no longer moves while it is compared. Reaching 6'500 gives at
    // least 500 ms played, and the upper bound leaves a second for the polling.
    view.editor.playback()->stop();
    const std::int64_t played = view.editor.playback()->position() - 6'000;
    // Half a second played from the chapter's start: the position counts from there.
    EXPECT_GE(played, 500);
    EXPECT_LT(played, 1'500);
    EXPECT_EQ(view.strip().playHead(), view.editor.playback()->position());
    EXPECT_EQ(play->text(), "Play");
}

TEST(PlaybackChild, DISABLED_PlaysAndPausesOnSpaceFromThePlayHead) {
    StripEditor view;
    ASSERT_TRUE(view.editor.playButton()->isEnabled());
    view.strip().setFocus();
    QTest::keyClick(&view.strip(), Qt::Key_Right, Qt::ShiftModifier); // 0:10
    QTest::keyClick(&view.strip(), Qt::Key_Space);
    EXPECT_TRUE(view.editor.playback()->isPlaying());
    EXPECT_EQ(view.editor.playButton()->text(), "Pause");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.editor.playback()->position() >= 10'500; }, 10'000));
    QTest::keyClick(&view.strip(), Qt::Key_Space);
    EXPECT_FALSE(view.editor.playback()->isPlaying());
    // Read after the pause: at least the 10'500 waited for, with room for the time between polls.
    const std::int64_t stopped = view.strip().playHead();
    EXPECT_GE(stopped, 10'500);
    EXPECT_LT(stopped, 12'000);
    EXPECT_EQ(view.editor.timeLabel()->text(),
              QString::fromStdString(TimeText::format(stopped, true)));
    QTest::qWait(200); // paused: the play head stays
    EXPECT_EQ(view.strip().playHead(), stopped);
}

TEST(PlaybackChild, DISABLED_NoOutputDisablesThePlayControlsWithTheReason) {
    StripEditor view;
    const QString reason = AudioPlayback::unavailableReason();
    ASSERT_FALSE(reason.isEmpty());
    EXPECT_FALSE(view.editor.playButton()->isEnabled());
    EXPECT_EQ(view.editor.playButton()->toolTip(), reason);
    EXPECT_FALSE(view.editor.playAction()->isEnabled());
    const QModelIndex cell =
        view.editor.model()->index(0, view.editor.model()->columnOf(Column::play));
    // The play cell stays in the grid but is disabled, and gives the same reason as the button.
    EXPECT_FALSE(view.editor.model()->flags(cell) & Qt::ItemIsEnabled);
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), reason);
    // Space does nothing, and the waveform still shows.
    view.strip().setFocus();
    QTest::keyClick(&view.strip(), Qt::Key_Space);
    EXPECT_FALSE(view.editor.playback()->isPlaying());
    // Drawing the waveform takes no audio output, so its overview must arrive here as well.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return view.editor.waveform()->overview() != nullptr; }, 10'000));
}

} // namespace
} // namespace vellumark
