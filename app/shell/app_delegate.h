#pragma once

#include <QStringList>

namespace vellumark {

// What the desktop asks of the program as a whole: files handed over at launch or by a later
// launch, and whether it may quit.
class AppDelegate {
public:
    // Returns at once; the files are taken in (templates first) from the event loop.
    static void openFiles(const QStringList& paths);
    enum class Termination { now, afterSaving, cancelled };
    // The unsaved-changes question: quit now, once the saves it started have all worked, or not.
    static Termination shouldTerminate();
    static bool hasUnsavedChanges();
};

} // namespace vellumark
