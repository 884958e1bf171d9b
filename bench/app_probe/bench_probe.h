#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace vellumark {

class MainWindow;
class SidebarList;
class Workspace;

// In vellumark-probe, for bench/app_start.sh only: prints how long after `started` the
// window first painted and, with launch files, when the list was complete and the worst
// lateness of a 5 ms timer meanwhile (the longest the event loop stalled); then what one paint
// of the episode list's visible rows costs while scrolling, and quits.
class BenchProbe : public QObject {
    Q_OBJECT
public:
    BenchProbe(MainWindow& window, Workspace& workspace, QElapsedTimer started, bool filesGiven);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tick();
    void listComplete();
    bool editorIn() const;
    void report();
    void keystroke(SidebarList& list);

    MainWindow& window_;
    Workspace& workspace_;
    QElapsedTimer started_;
    bool filesGiven_;
    double paintedMs_ = -1;
    bool openingDone_ = false;
    double listMs_ = -1;
    QTimer stallTimer_;
    QElapsedTimer sinceTick_;
    double worstStallMs_ = 0;
    bool reported_ = false;
};

} // namespace vellumark
