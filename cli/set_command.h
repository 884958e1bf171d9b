#pragma once

#include "command.h"

namespace vellumark::cli {

// `set [OPTIONS] FILE...`: edits the tags of each file and saves it.
Command addSetCommand(CLI::App& parent);

} // namespace vellumark::cli
