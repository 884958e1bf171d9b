#pragma once

#include "command.h"

namespace vellumark::cli {

// `pauses FILE [--threshold DB] [--min-length SECONDS] [--json]`: the silent stretches of an
// episode, one "start  end" per line or as a JSON array of {"start", "end"} in milliseconds.
Command addPausesCommand(CLI::App& parent);

} // namespace vellumark::cli
