// The audio module's one entry point, which vellumark-cli looks up after loading it.
#include "audio_functions.h"
#include "pcm_stream.h"

namespace {

vellumark::cli::AudioInfo infoOf(const std::string& path) {
    const vellumark::Audio::PcmStream stream(path);
    return {stream.sampleRate(), stream.durationMs()};
}

} // namespace

extern "C" __attribute__((visibility("default"))) const vellumark::cli::AudioFunctions*
vellumarkAudioFunctions() {
    static const vellumark::cli::AudioFunctions functions{&infoOf, &vellumark::Audio::overviewPeaks,
                                                          &vellumark::Audio::exactPeaks,
                                                          &vellumark::Audio::findPauses};
    return &functions;
}
