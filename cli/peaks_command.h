#pragma once

#include "command.h"

namespace vellumark::cli {

// `peaks FILE [--width N | --pixels-per-second N] [--exact] [--json] [-o OUT]`: the waveform's
// minimum and maximum per pixel, in the JSON of audiowaveform (read by peaks.js and other web
// players), or a short summary for people.
Command addPeaksCommand(CLI::App& parent);

} // namespace vellumark::cli
