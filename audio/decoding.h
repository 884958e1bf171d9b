#pragma once

#include "pcm_source.h"
#include "peaks.h"

#include <memory>
#include <stop_token>
#include <string>

namespace vellumark::Audio {

// The decoding functions, from the module vellumark-audio.so. FFmpeg's libraries and the
// hundred libraries they load are loaded the first time a file is decoded, so no start of
// either program pays for them. Each throws VellumarkError for a file it cannot decode.
struct Decoding {
    Peaks (*overviewPeaks)(const std::string& path, int pixels, std::stop_token stop);
    Peaks (*exactPeaks)(const std::string& path, int samplesPerPixel, int threads,
                        std::stop_token stop, std::int64_t fromMs, std::int64_t toMs,
                        const DecodeProgress& progress);
    std::unique_ptr<PcmSource> (*openStream)(const std::string& path);
};

// Loads the module on the first call, from any thread: the one built beside a program run
// from the build tree, else the installed one. Throws VellumarkError when it does not load.
const Decoding& decoding();

} // namespace vellumark::Audio
