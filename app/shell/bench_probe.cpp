#include "shell/bench_probe.h"

#include "model/workspace.h"
#include "shell/main_window.h"
#include "shell/sidebar.h"
#include "widgets/sidebar_list.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace vellumark {

bool BenchProbe::wanted() {
    return qEnvironmentVariableIsSet("VELLUMARK_BENCH_PROBE");
}

BenchProbe::BenchProbe(MainWindow& window, Workspace& workspace, QElapsedTimer started,
                       bool filesGiven)
    : QObject(&window), window_(window), workspace_(workspace), started_(started) {
    if (!filesGiven) {
        window.installEventFilter(this);
        return;
    }
    // The launch files are taken in from the event loop; the paint after that is the one.
    QTimer::singleShot(0, this, [this] {
        window_.repaint();
        report();
    });
}

bool BenchProbe::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint && !reported_)
        QTimer::singleShot(0, this, &BenchProbe::report);
    return false;
}

void BenchProbe::report() {
    if (reported_) return;
    reported_ = true;
    // The wall clock too, so the script can count from before the process existed.
    std::printf("painted_ms %.1f episodes %zu at_ms %lld\n", started_.nsecsElapsed() / 1e6,
                workspace_.episodes().size(), QDateTime::currentMSecsSinceEpoch());
    SidebarList* list = window_.sidebar()->episodeList();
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
