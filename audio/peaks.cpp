#include "peaks.h"

#include "records/vellumark_error.h"

namespace vellumark::Audio {

Peaks overviewPeaks(const std::string& path, int, std::stop_token) {
    throw VellumarkError("Cannot decode the audio of " + path + ": not built yet.");
}

Peaks exactPeaks(const std::string& path, int, int, std::stop_token, std::int64_t, std::int64_t,
                 const DecodeProgress&) {
    throw VellumarkError("Cannot decode the audio of " + path + ": not built yet.");
}

} // namespace vellumark::Audio
