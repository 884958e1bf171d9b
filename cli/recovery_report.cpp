/*
 * Builds the callbacks that report recoveries and lock waits on standard error; both print under
 * one shared mutex, so their lines stay whole when workers report at once.
 */
#include "recovery_report.h"

#include <iostream>
#include <mutex>

namespace vellumark::cli {

namespace {

void printLine(const std::string& line) {
    static std::mutex printing;
    const std::lock_guard lock(printing);
    std::cerr << line << '\n' << std::flush;
}

} // namespace

RecoveryNote reportRecoveryOf(const std::string& file) {
    // The name is captured by value because the note can outlive the caller's string.
    return [file](const std::string& sentence) { printLine(file + ": " + sentence); };
}

LockWait reportedWait() {
    LockWait wait;
    wait.noteWaiting = printLine;
    return wait;
}

} // namespace vellumark::cli
