// vellumark-probe [FILE...]: the desktop program with the bench's probe, for bench/app_start.sh.
// It reports its timings and quits; it is never installed.
#include "bench_probe.h"
#include "shell/program.h"

int main(int argc, char** argv) {
    using namespace vellumark;
    return runProgram(
        argc, argv,
        [](MainWindow& window, Workspace& workspace, const QElapsedTimer& started,
           bool filesGiven) { new BenchProbe(window, workspace, started, filesGiven); });
}
