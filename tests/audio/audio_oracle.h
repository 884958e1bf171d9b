#pragma once

// Audio made by the ffmpeg program from its signal sources, and the same program's decode of
// it: what the library's peaks and pauses are checked against.
#include "test_support.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vellumark::test {

// 10 s at 44.1 kHz: a 440 Hz tone at 0.8 (-1.9 dBFS) in [0, 2), [3.5, 6) and [6.5, 8) s, silence
// elsewhere: pauses [2, 3.5) and [8, 10), and a 0.5 s gap too short to be one. The right channel
// of the stereo form is the left at half the level.
inline constexpr const char* spansExpression =
    "0.8*sin(2*PI*440*t)*(lt(t,2)+gte(t,3.5)*lt(t,6)+gte(t,6.5)*lt(t,8))";

struct Encoding {
    const char* name;      // of the test case
    const char* extension; // of the file
    const char* codec;     // ffmpeg's encoder options
    int channels;
};

inline const Encoding encodings[] = {
    {"Mp3Mono", "mp3", "-c:a libmp3lame -b:a 128k", 1},
    {"Mp3Stereo", "mp3", "-c:a libmp3lame -b:a 128k", 2},
    {"M4aMono", "m4a", "-c:a aac -b:a 96k", 1},
    {"M4aStereo", "m4a", "-c:a aac -b:a 128k", 2},
};

// Encodes ffmpeg's `aevalsrc` of `expression` (both channels: "left|right") into `file`.
inline void makeAudio(const std::filesystem::path& file, const std::string& expressions,
                      const std::string& codec, double seconds = 10) {
    const std::string command = "ffmpeg -v error -y -f lavfi -i \"aevalsrc=exprs='" + expressions +
                                "':s=44100:d=" + std::to_string(seconds) + "\" " + codec + " " +
                                shellQuoted(file) + " </dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("ffmpeg failed: " + command);
}

inline std::string spansFor(int channels) {
    const std::string left = spansExpression;
    return channels == 1 ? left : left + "|0.5*(" + left + ")";
}

// The decode of `file` by the ffmpeg program, from `fromSeconds`: interleaved 16-bit samples.
inline std::vector<std::int16_t> ffmpegDecode(const std::filesystem::path& file,
                                              double fromSeconds = 0) {
    const std::string seek = fromSeconds > 0 ? "-ss " + std::to_string(fromSeconds) + " " : "";
    const std::optional<std::string> raw =
        commandOutput("ffmpeg -v error " + seek + "-i " + shellQuoted(file) + " -f s16le -");
    if (!raw) throw std::runtime_error("ffmpeg could not decode " + file.string());
    std::vector<std::int16_t> samples(raw->size() / 2);
    std::memcpy(samples.data(), raw->data(), samples.size() * 2);
    return samples;
}

// Minimum and maximum over channels of each `perPixel` frames.
inline std::vector<std::int16_t> pixelExtremes(const std::vector<std::int16_t>& samples,
                                               int channels, int perPixel) {
    std::vector<std::int16_t> data;
    const std::size_t span = static_cast<std::size_t>(perPixel) * channels;
    for (std::size_t at = 0; at < samples.size(); at += span) {
        const auto end =
            samples.begin() + static_cast<std::ptrdiff_t>(std::min(samples.size(), at + span));
        const auto [low, high] =
            std::minmax_element(samples.begin() + static_cast<std::ptrdiff_t>(at), end);
        data.push_back(*low);
        data.push_back(*high);
    }
    return data;
}

// Silent stretches of the decoded samples: runs of frames no louder than `ceiling`, at least
// `minimumFrames` long, as [first, end) frame indexes.
inline std::vector<std::pair<std::int64_t, std::int64_t>>
silentRuns(const std::vector<std::int16_t>& samples, int channels, int ceiling,
           std::int64_t minimumFrames) {
    std::vector<std::pair<std::int64_t, std::int64_t>> runs;
    const auto frames = static_cast<std::int64_t>(samples.size()) / channels;
    std::int64_t start = -1;
    for (std::int64_t frame = 0; frame <= frames; ++frame) {
        bool quiet = frame < frames;
        for (int c = 0; quiet && c < channels; ++c)
            quiet =
                std::abs(int{samples[static_cast<std::size_t>(frame * channels + c)]}) <= ceiling;
        if (quiet && start < 0) start = frame;
        if (!quiet && start >= 0) {
            if (frame - start >= minimumFrames) runs.emplace_back(start, frame);
            start = -1;
        }
    }
    return runs;
}

} // namespace vellumark::test
