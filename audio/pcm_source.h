#pragma once

#include <cstddef>
#include <cstdint>

namespace vellumark::Audio {

// Decoded audio for playback, read on a worker thread: interleaved signed 16-bit frames at
// the file's own sample rate, one or two channels. What the decoding module hands out.
class PcmSource {
public:
    virtual ~PcmSource() = default;
    virtual int sampleRate() const = 0;
    virtual int channels() const = 0; // 1 or 2 (more are downmixed to 2)
    virtual std::int64_t durationMs() const = 0;
    // Sample-exact: decodes from before `ms` and drops what comes before it.
    virtual void seek(std::int64_t ms) = 0;
    // Interleaved signed 16-bit frames; returns frames written, 0 at the end.
    virtual std::size_t read(std::int16_t* out, std::size_t frames) = 0;
    virtual std::int64_t positionMs() const = 0; // of the next frame read
};

} // namespace vellumark::Audio
