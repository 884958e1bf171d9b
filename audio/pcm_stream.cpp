#include "pcm_stream.h"

#include "records/vellumark_error.h"

namespace vellumark::Audio {

struct PcmStream::State {};

PcmStream::PcmStream(const std::string& path) {
    throw VellumarkError("Cannot decode the audio of " + path + ": not built yet.");
}
PcmStream::~PcmStream() = default;
int PcmStream::sampleRate() const {
    return 0;
}
int PcmStream::channels() const {
    return 0;
}
std::int64_t PcmStream::durationMs() const {
    return 0;
}
void PcmStream::seek(std::int64_t) {}
std::size_t PcmStream::read(std::int16_t*, std::size_t) {
    return 0;
}
std::int64_t PcmStream::positionMs() const {
    return 0;
}

} // namespace vellumark::Audio
