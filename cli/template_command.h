#pragma once

#include "command.h"

namespace vellumark::cli {

// `template new --from FILE [--name NAME] -o OUT`: saves the show fields of an episode as a
// template. `template show PATH [--json]`: prints a template for people or as its document.
Command addTemplateCommand(CLI::App& parent);

} // namespace vellumark::cli
