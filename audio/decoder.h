#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellumark::Audio {

// Decoded samples that follow one another: `frames` interleaved frames of the decoder's
// channels, the first at sample `firstSample` of the file (0 is the first sample of its audio).
struct Block {
    std::int64_t firstSample = 0;
    int frames = 0;
    const std::int16_t* samples = nullptr;
};

struct DecoderOptions {
    int maxChannels = 0;   // more are downmixed to this many; 0 keeps the file's channels
    bool fastSeek = false; // seek by the MP3 Xing table or bitrate instead of reading up to it
};

// One file opened for decoding its first audio stream, with FFmpeg, for one thread. Errors
// are VellumarkErrors naming the file ("Cannot decode the audio of ep.mp3: ...").
class Decoder {
public:
    explicit Decoder(const std::string& path, const DecoderOptions& options = {});
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    int sampleRate() const;
    int channels() const; // of the blocks
    std::int64_t durationMs() const;
    std::int64_t totalSamples() const; // from the container's duration
    int frameSamples() const;          // of one coded frame (1152 for MP3, 1024 for AAC)

    // The next blocks start at a coded frame at or before `sample`, early enough that the
    // decoder has warmed up (MP3's bit reservoir, the overlap of transform codecs) by then.
    void seekBefore(std::int64_t sample);
    // The next decoded block; absent at the end of the stream.
    std::optional<Block> next();

private:
    struct State;
    std::unique_ptr<State> state;
};

} // namespace vellumark::Audio
