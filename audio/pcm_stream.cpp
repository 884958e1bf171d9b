/*
 * Turns the decoder's blocks into reads of whatever size the caller asks for, keeping a partly
 * used block between calls. A seek only sets the target sample and moves the decoder; the next
 * read then drops the frames decoded before that target. The position is counted in samples and
 * converted to milliseconds only for callers.
 */
#include "pcm_stream.h"

#include "decoder.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace vellumark::Audio {

struct PcmStream::State {
    explicit State(const std::string& path) : decoder(path, {.maxChannels = 2}) {}
    Decoder decoder;
    std::optional<Block> block; // the block being read, from `taken` frames on
    int taken = 0;
    std::int64_t position = 0; // sample of the next frame read
    bool ended = false;
};

PcmStream::PcmStream(const std::string& path) : state(std::make_unique<State>(path)) {}

PcmStream::~PcmStream() = default;

int PcmStream::sampleRate() const {
    return state->decoder.sampleRate();
}
int PcmStream::channels() const {
    return state->decoder.channels();
}
std::int64_t PcmStream::durationMs() const {
    return state->decoder.durationMs();
}

std::int64_t PcmStream::positionMs() const {
    // Rounds to the nearest millisecond, as seek() rounds to the nearest sample: at 44100 Hz
    // seek(1) gives sample 44, and (44000 + 22050) / 44100 is 1 again.
    return (state->position * 1000 + sampleRate() / 2) / sampleRate();
}

void PcmStream::seek(std::int64_t ms) {
    State& s = *state;
    s.position = (std::max<std::int64_t>(0, ms) * sampleRate() + 500) / 1000;
    s.decoder.seekBefore(s.position);
    // Dropping the old block makes the next read fetch one from the new place, which also sets
    // `taken` afresh.
    s.block.reset();
    s.ended = false;
}

std::size_t PcmStream::read(std::int16_t* out, std::size_t frames) {
    State& s = *state;
    const int channels = s.decoder.channels();
    std::size_t written = 0;
    while (written < frames && !s.ended) {
        if (!s.block || s.taken == s.block->frames) {
            s.block = s.decoder.next();
            if (!s.block) {
                // Stays set until a seek, so later reads return 0 without asking the decoder
                // again.
                s.ended = true;
                break;
            }
            // Frames before the position are the pre-roll of a seek; a gap in the timestamps
            // is not filled, the next frame read is the next one decoded.
            s.taken = static_cast<int>(
                std::clamp<std::int64_t>(s.position - s.block->firstSample, 0, s.block->frames));
            // Position 5000 in a block of 1152 frames from 4608 gives 392; a block that ends at or
            // before the position is skipped whole.
            if (s.taken == s.block->frames) continue;
            s.position = s.block->firstSample + s.taken;
        }
        const auto count = std::min<std::size_t>(
            frames - written, static_cast<std::size_t>(s.block->frames - s.taken));
        std::memcpy(out + written * channels,
                    s.block->samples + static_cast<std::size_t>(s.taken) * channels,
                    count * channels * sizeof(std::int16_t));
        written += count;
        s.taken += static_cast<int>(count);
        s.position += static_cast<std::int64_t>(count);
    }
    return written;
}

} // namespace vellumark::Audio
