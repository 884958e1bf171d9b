// The audio module's one entry point, looked up by Audio::decoding() after loading it.
#include "decoding.h"
#include "pcm_stream.h"

namespace {

std::unique_ptr<vellumark::Audio::PcmSource> openStream(const std::string& path) {
    return std::make_unique<vellumark::Audio::PcmStream>(path);
}

} // namespace

extern "C" __attribute__((visibility("default"))) const vellumark::Audio::Decoding*
vellumarkAudioDecoding() {
    static const vellumark::Audio::Decoding functions{&vellumark::Audio::overviewPeaks,
                                                      &vellumark::Audio::exactPeaks, &openStream};
    return &functions;
}
