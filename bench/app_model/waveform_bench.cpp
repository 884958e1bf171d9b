// Time to the overview of an episode's waveform, as the chapter editor reads it: from
// EpisodeWaveform::start() to overviewReady, then to the whole file's exact peaks, with the
// longest the main thread spent on one event meanwhile (what the reading costs it), the longest
// gap between ticks of a 1 ms timer (that, plus waiting for a processor on a busy machine) and
// the bytes of peaks kept.
// Usage: waveform_bench FILE...   (bench/waveform_overview.sh runs it on the bench files)
#include "model/episode_waveform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

using vellumark::EpisodeWaveform;

namespace {

// Times every event the main thread handles.
class TimedApplication : public QCoreApplication {
public:
    using QCoreApplication::QCoreApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        QElapsedTimer clock;
        clock.start();
        const bool handled = QCoreApplication::notify(receiver, event);
        longestEventMs = std::max(longestEventMs, clock.nsecsElapsed() / 1e6);
        return handled;
    }
    double longestEventMs = 0;
};

struct Figures {
    double overviewMs = -1;
    double wholeMs = -1;
    double longestStallMs = 0;
    double longestEventMs = 0;
    std::size_t bytes = 0;
    QString failure;
};

Figures measure(TimedApplication& application, const QString& path) {
    Figures figures;
    application.longestEventMs = 0;
    QEventLoop loop;
    EpisodeWaveform waveform(path);
    QElapsedTimer clock;
    // A timer every millisecond: the gap between two ticks is how long the thread was held.
    QTimer ticks;
    ticks.setInterval(1);
    qint64 lastTick = 0;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        figures.longestStallMs = std::max(figures.longestStallMs, (now - lastTick) / 1e6);
        lastTick = now;
    });
    QObject::connect(&waveform, &EpisodeWaveform::overviewReady,
                     [&] { figures.overviewMs = clock.nsecsElapsed() / 1e6; });
    QObject::connect(&waveform, &EpisodeWaveform::detailReady, [&] {
        figures.wholeMs = clock.nsecsElapsed() / 1e6;
        loop.quit();
    });
    QObject::connect(&waveform, &EpisodeWaveform::failed, [&](const QString& sentence) {
        figures.failure = sentence;
        loop.quit();
    });
    QTimer::singleShot(600'000, &loop, &QEventLoop::quit);
    clock.start();
    ticks.start();
    waveform.start();
    loop.exec();
    figures.bytes = waveform.peakBytes();
    figures.longestEventMs = application.longestEventMs;
    return figures;
}

} // namespace

int main(int argc, char** argv) {
    TimedApplication application(argc, argv);
    std::printf("%-16s %12s %10s %14s %14s %11s\n", "file", "overview ms", "whole ms",
                "longest event", "longest gap", "peak bytes");
    for (const QString& path : application.arguments().mid(1)) {
        const Figures figures = measure(application, path);
        if (!figures.failure.isEmpty()) {
            std::printf("%s: %s\n", qPrintable(path), qPrintable(figures.failure));
            continue;
        }
        std::printf("%-16s %12.1f %10.1f %11.1f ms %11.1f ms %11zu\n",
                    qPrintable(path.section('/', -1)), figures.overviewMs, figures.wholeMs,
                    figures.longestEventMs, figures.longestStallMs, figures.bytes);
    }
    return 0;
}
