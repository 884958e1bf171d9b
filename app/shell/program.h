#pragma once

#include <QElapsedTimer>
#include <functional>

namespace vellumark {

class MainWindow;
class Workspace;

// Runs once the window is shown with the launch files handed to it: given the window, the
// workspace, the clock started at launch, and whether files were named.
using LaunchHook = std::function<void(MainWindow& window, Workspace& workspace,
                                      const QElapsedTimer& started, bool filesGiven)>;

// The desktop program: hands the files to a running one, or makes everything the program shares
// (the desktop's services, the workspace, the template store, the window) once, hands it down
// and runs the event loop. Returns the exit status.
int runProgram(int argc, char** argv, const LaunchHook& afterShow = {});

} // namespace vellumark
