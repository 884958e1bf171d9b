#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vellumark::Audio {

class Decoder;

// Decoded audio for playback, read on a worker thread: interleaved signed 16-bit frames at
// the file's own sample rate, one or two channels.
class PcmStream {
public:
    explicit PcmStream(const std::string& path); // throws VellumarkError
    ~PcmStream();
    PcmStream(const PcmStream&) = delete;
    PcmStream& operator=(const PcmStream&) = delete;

    int sampleRate() const;
    int channels() const; // 1 or 2 (more are downmixed to 2)
    std::int64_t durationMs() const;
    // Sample-exact: decodes from before `ms` and drops what comes before it.
    void seek(std::int64_t ms);
    // Interleaved signed 16-bit frames; returns frames written, 0 at the end.
    std::size_t read(std::int16_t* out, std::size_t frames);
    std::int64_t positionMs() const; // of the next frame read

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace vellumark::Audio
