/*
 * Converts between the two audio formats and their lower-case names; the match is exact, so "MP3"
 * or an empty text gives no format.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vellumark {

enum class AudioFormat { mp3, mp4 };

inline std::string_view toString(AudioFormat format) {
    return format == AudioFormat::mp3 ? "mp3" : "mp4";
}

inline std::optional<AudioFormat> audioFormatFromString(std::string_view text) {
    if (text == "mp3") return AudioFormat::mp3;
    if (text == "mp4") return AudioFormat::mp4;
    return std::nullopt;
}

} // namespace vellumark
