#include "bench_probe.h"

#include "editors/episode_editor.h"
#include "model/workspace.h"
#include "shell/main_window.h"
#include "shell/sidebar.h"
#include "widgets/sidebar_list.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace vellumark {

namespace {
constexpr int tickMs = 5;
}

BenchProbe::BenchProbe(MainWindow& window, Workspace& workspace, QElapsedTimer started,
                       bool filesGiven)
    : QObject(&window), window_(window), workspace_(workspace), started_(started),
      filesGiven_(filesGiven) {
    window.installEventFilter(this);
    if (filesGiven) {
        connect(&workspace_, &Workspace::openingFinished, this, [this] {
            if (!workspace_.isOpening()) listComplete();
        });
    }
    // Lateness is counted from each tick's due time: a tick that comes 30 ms after the last
    // means the loop could not turn for 25 ms.
    stallTimer_.setTimerType(Qt::PreciseTimer);
    stallTimer_.setInterval(tickMs);
    connect(&stallTimer_, &QTimer::timeout, this, &BenchProbe::tick);
    sinceTick_.start();
    stallTimer_.start();
}

void BenchProbe::tick() {
    const double late = sinceTick_.nsecsElapsed() / 1e6 - tickMs;
    worstStallMs_ = std::max(worstStallMs_, late);
    sinceTick_.restart();
}

bool BenchProbe::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint && paintedMs_ < 0) {
        QTimer::singleShot(0, this, [this] {
            if (paintedMs_ >= 0) return;
            paintedMs_ = started_.nsecsElapsed() / 1e6;
            if (!filesGiven_ || listMs_ >= 0) report();
        });
    }
    // The list as painted, with the chosen episode's editor in: the window's own paint that
    // follows the opening's end and the editor's arrival, in its turn.
    if (event->type() == QEvent::UpdateRequest && openingDone_ && listMs_ < 0 && editorIn()) {
        QTimer::singleShot(0, this, [this] {
            if (listMs_ >= 0) return;
            listMs_ = started_.nsecsElapsed() / 1e6;
            if (paintedMs_ >= 0) report();
        });
    }
    return false;
}

bool BenchProbe::editorIn() const {
    const auto selected = workspace_.selected();
    return !selected ||
           (window_.detail() && window_.detail()->property("episode").toUuid() == selected->id());
}

void BenchProbe::listComplete() {
    openingDone_ = true;
    // A paint follows even when nothing the opening changed is in sight; one pixel adds nothing
    // to its cost.
    window_.update(0, 0, 1, 1);
}

// One keystroke in the selected episode's Title, with its row in sight: the main thread's work
// for the key itself, then for the window's paint that follows it, and how many of the list's
// rows that paint covers.
void BenchProbe::keystroke(SidebarList& list) {
    auto* editor = qobject_cast<EpisodeEditor*>(window_.detail());
    QLineEdit* title = editor ? editor->lineEdit("title") : nullptr;
    if (!title) return;
    list.scrollTo(list.currentIndex());
    const auto spin = [](const std::function<bool()>& done, int ms) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    };
    spin([] { return false; }, 50); // nothing else waiting
    // Times the window's paint by running it inside the filter; notes the rows it covers.
    struct PaintWatch : QObject {
        QObject* window = nullptr;
        QObject* rows = nullptr;
        double paintMs = -1;
        int rowPixels = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (watched == rows && event->type() == QEvent::Paint)
                rowPixels += static_cast<QPaintEvent*>(event)->region().boundingRect().height();
            if (watched != window || event->type() != QEvent::UpdateRequest || paintMs >= 0)
                return false;
            QElapsedTimer clock;
            clock.start();
            watched->removeEventFilter(this);
            QCoreApplication::sendEvent(watched, event);
            paintMs = clock.nsecsElapsed() / 1e6;
            return true;
        }
    };
    // The first key also marks the episode edited (Save, Revert, the row's dot); the second is
    // any key after it.
    std::printf("keystroke_ms");
    for (const char* which : {"first", "then"}) {
        PaintWatch watch;
        watch.window = &window_;
        watch.rows = list.viewport();
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QCoreApplication::sendEvent(title, &press);
        QCoreApplication::sendEvent(title, &release);
        const double keyMs = clock.nsecsElapsed() / 1e6;
        window_.installEventFilter(&watch);
        list.viewport()->installEventFilter(&watch);
        spin([&] { return watch.paintMs >= 0; }, 1000);
        window_.removeEventFilter(&watch);
        list.viewport()->removeEventFilter(&watch);
        spin([] { return false; }, 20);
        const int rowHeight = std::max(1, list.sizeHintForRow(0));
        std::printf(" %s %.3f paint_ms %.3f list_rows_painted %d", which, keyMs, watch.paintMs,
                    (watch.rowPixels + rowHeight - 1) / rowHeight);
    }
    std::printf("\n");
}

void BenchProbe::report() {
    if (reported_) return;
    reported_ = true;
    stallTimer_.stop();
    // The wall clock too, so the script can count from before the process existed.
    std::printf("painted_ms %.1f episodes %zu at_ms %lld", paintedMs_, workspace_.episodes().size(),
                QDateTime::currentMSecsSinceEpoch());
    if (filesGiven_) std::printf(" list_ms %.1f stall_ms %.1f", listMs_, worstStallMs_);
    std::printf("\n");
    SidebarList* list = window_.sidebar()->episodeList();
    if (filesGiven_) keystroke(*list);
    QScrollBar* bar = list->verticalScrollBar();
    std::vector<double> paints;
    (void)list->viewport()->grab(); // the first one fills the glyph caches
    for (int value = bar->minimum(); value < bar->maximum(); value += bar->pageStep() / 2 + 1) {
        bar->setValue(value);
        QElapsedTimer paint;
        paint.start();
        (void)list->viewport()->grab(); // paints the visible rows, synchronously
        paints.push_back(paint.nsecsElapsed() / 1e6);
    }
    if (!paints.empty()) {
        std::sort(paints.begin(), paints.end());
        std::printf("scroll_paint_ms median %.2f max %.2f over %zu pages\n",
                    paints[paints.size() / 2], paints.back(), paints.size());
    }
    std::fflush(stdout);
    QCoreApplication::exit(0);
}

} // namespace vellumark
