/*
 * Implements the playback interface for one file, holding the decoder and the read position behind
 * a pointer so that code including this does not need the decoder's header.
 */
#pragma once

#include "pcm_source.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vellumark::Audio {

class Decoder;

// A file's audio decoded by FFmpeg, for playback.
class PcmStream final : public PcmSource {
public:
    explicit PcmStream(const std::string& path); // throws VellumarkError
    // Defined in the source file, where State is complete, because the unique_ptr needs that to
    // delete it.
    ~PcmStream() override;
    PcmStream(const PcmStream&) = delete;
    PcmStream& operator=(const PcmStream&) = delete;

    int sampleRate() const override;
    int channels() const override;
    std::int64_t durationMs() const override;
    void seek(std::int64_t ms) override;
    std::size_t read(std::int16_t* out, std::size_t frames) override;
    std::int64_t positionMs() const override;

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace vellumark::Audio
