#pragma once

#include "io/journal.h"

#include <string>

namespace vellumark::cli {

// Prints "<file>: <sentence>" on standard error when opening or saving `file` settled an
// interrupted save; safe to call from the threads that read files side by side.
RecoveryNote reportRecoveryOf(const std::string& file);

// A wait for a file's lock that says on standard error when it goes on for a while.
LockWait reportedWait();

} // namespace vellumark::cli
