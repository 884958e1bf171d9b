#pragma once

#include "command.h"

namespace vellumark::cli {

// `show [--json] FILE...`: prints the tags of each file, for people or as one JSON array.
Command addShowCommand(CLI::App& parent);

} // namespace vellumark::cli
