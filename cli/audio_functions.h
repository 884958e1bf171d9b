#pragma once

#include "pauses.h"
#include "peaks.h"

#include <string>

namespace vellumark::cli {

// The audio library's functions, from a module loaded the first time a command decodes:
// FFmpeg's libraries (and the hundred libraries they load) stay out of every other start.
// What a command needs to know of a file before it decodes it.
struct AudioInfo {
    int sampleRate = 0;
    std::int64_t durationMs = 0;
};

struct AudioFunctions {
    AudioInfo (*info)(const std::string& path);
    Audio::Peaks (*overviewPeaks)(const std::string& path, int pixels, std::stop_token stop);
    Audio::Peaks (*exactPeaks)(const std::string& path, int samplesPerPixel, int threads,
                               std::stop_token stop, std::int64_t fromMs, std::int64_t toMs,
                               const Audio::DecodeProgress& progress);
    std::vector<Audio::Pause> (*findPauses)(const Audio::Peaks& peaks,
                                            const Audio::PauseRule& rule);
};

// Loads the module beside the program (as built) or where it is installed; throws a
// VellumarkError when neither loads.
const AudioFunctions& audioFunctions();

} // namespace vellumark::cli
