#pragma once

#include <QElapsedTimer>
#include <QObject>

namespace vellumark {

class MainWindow;
class Workspace;

// For bench/app_start.sh only (VELLUMARK_BENCH_PROBE set): once the window has painted with
// the launch files open, prints how long that took since `started` and what one paint of the
// episode list's visible rows costs while scrolling, then quits.
class BenchProbe : public QObject {
    Q_OBJECT
public:
    static bool wanted();
    BenchProbe(MainWindow& window, Workspace& workspace, QElapsedTimer started, bool filesGiven);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void report();
    MainWindow& window_;
    Workspace& workspace_;
    QElapsedTimer started_;
    bool reported_ = false;
};

} // namespace vellumark
