/*
 * Turns an audio file into waveform peaks and prints or saves them, as JSON or as a short summary.
 * computePeaks chooses between a sampled overview and exact peaks, and turns a width or a rate
 * into the number or size of the pixels. runPeaks then builds the whole text in memory before it
 * touches the output. Errors are reported under the audio's name up to that point, and under the
 * output's name once writing starts.
 */
#include "peaks_command.h"

#include "base/time_text.h"
#include "decoding.h"
#include "io/file_pieces.h"
#include "io/safe_replace.h"
#include "listing.h"
#include "records/failure_reason.h"
#include "records/vellumark_error.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

namespace vellumark::cli {

namespace {

struct PeaksOptions {
    std::string file;
    // Zero in width or pixelsPerSecond means that the option was not given; the range checks in
    // addPeaksCommand keep a user from entering it.
    int width = 0;
    double pixelsPerSecond = 0;
    bool exact = false;
    bool json = false;
    std::string output;
};

constexpr int defaultWidth = 1000;

// audiowaveform's version 2 layout, its keys in its order.
std::string peaksJson(const Audio::Peaks& peaks) {
    nlohmann::ordered_json json;
    json["version"] = 2;
    json["channels"] = 1;
    json["sample_rate"] = peaks.sampleRate;
    json["samples_per_pixel"] = peaks.samplesPerPixel;
    json["bits"] = 16;
    json["length"] = peaks.length();
    json["data"] = peaks.data;
    return json.dump() + '\n';
}

std::string levelText(const Audio::Peaks& peaks) {
    int loudest = 0;
    // The larger of both extremes counts, so a trough of -32768 gives 32768, which a 16-bit value
    // could not hold.
    for (const std::int16_t value : peaks.data) loudest = std::max(loudest, std::abs(int{value}));
    // Silence is answered first because the logarithm of zero is minus infinity.
    if (loudest == 0) return "silent";
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(1);
    // Full scale is 32768: a loudest value of 16384 gives -6.0 dBFS, and 32768 gives 0.0.
    text << 20 * std::log10(loudest / 32768.0) << " dBFS";
    return text.str();
}

std::string summary(const std::string& file, const Audio::Peaks& peaks) {
    std::ostringstream out;
    out << file << '\n';
    printLines(out, {
                        {"Duration", TimeText::format(peaks.durationMs)},
                        {"Sample rate", std::to_string(peaks.sampleRate) + " Hz"},
                        {"Pixels", std::to_string(peaks.length()) + " of " +
                                       std::to_string(peaks.samplesPerPixel) + " samples, " +
                                       (peaks.exact ? "from every sample" : "sampled overview")},
                        {"Peak", levelText(peaks)},
                    });
    return out.str();
}

Audio::Peaks computePeaks(const PeaksOptions& options) {
    const Audio::Decoding& audio = Audio::decoding();
    const int width = options.width > 0 ? options.width : defaultWidth;
    if (!options.exact && options.pixelsPerSecond <= 0)
        return audio.overviewPeaks(options.file, width, {});
    const std::unique_ptr<Audio::PcmSource> stream = audio.openStream(options.file);
    const int sampleRate = stream->sampleRate();
    // One hour at 44100 Hz is 3,600,000 ms and so 158,760,000 samples. Multiplying before dividing
    // keeps the samples of a last partial second.
    const std::int64_t samples = stream->durationMs() * sampleRate / 1000;
    if (options.pixelsPerSecond > 0) {
        // 44100 Hz at 50 pixels a second gives 882 samples each. A rate of more than twice the
        // sample rate rounds to 0 and is lifted to 1, which also keeps the division below from
        // dividing by zero.
        const int perPixel =
            std::max(1, static_cast<int>(std::lround(sampleRate / options.pixelsPerSecond)));
        if (options.exact) return audio.exactPeaks(options.file, perPixel, 0, {}, 0, -1, {});
        // Rounded up so that a last partial pixel counts: 1000 samples at 882 each make 2 pixels.
        // A file without samples still asks for 1, and a long one stops at maxPeakPixels.
        const auto pixels = static_cast<int>(std::min<std::int64_t>(
            Audio::maxPeakPixels, std::max<std::int64_t>(1, (samples + perPixel - 1) / perPixel)));
        return audio.overviewPeaks(options.file, pixels, {});
    }
    // Rounded up so that the file fits the width: 1,000,001 samples over 1000 pixels give 1001
    // each, where rounding down would need a 1001st pixel.
    const auto perPixel =
        static_cast<int>(std::max<std::int64_t>(1, (samples + width - 1) / width));
    return audio.exactPeaks(options.file, perPixel, 0, {}, 0, -1, {});
}

// Replaced in one step, so a failed write leaves what was there; never the audio itself.
void writeOutput(const std::string& output, const std::string& audio, const std::string& text) {
    // With an error code the comparison returns false instead of throwing when it fails, so an
    // output that does not exist yet passes.
    std::error_code unknown;
    if (std::filesystem::equivalent(output, audio, unknown))
        throw VellumarkError("This is the audio the peaks come from; choose another file.");
    FilePieces document;
    document.add(Bytes(text.begin(), text.end()));
    replaceFile(output, [&](int fd) { writePieces(fd, document, -1); });
}

int runPeaks(const PeaksOptions& options) {
    Audio::Peaks peaks;
    try {
        peaks = computePeaks(options);
    } catch (const std::exception& error) {
        std::cerr << options.file << ": " << failureReason(error, options.file) << '\n';
        return exitFailure;
    }
    const std::string text = options.json ? peaksJson(peaks) : summary(options.file, peaks);
    if (options.output.empty() || options.output == "-") {
        std::cout << text << std::flush;
        return exitSuccess;
    }
    try {
        writeOutput(options.output, options.file, text);
    } catch (const std::exception& error) {
        std::cerr << options.output << ": " << failureReason(error, options.output) << '\n';
        return exitFailure;
    }
    return exitSuccess;
}

} // namespace

Command addPeaksCommand(CLI::App& parent) {
    auto options = std::make_shared<PeaksOptions>();
    CLI::App* peaks = parent.add_subcommand(
        "peaks", "Print an episode's waveform peaks (audiowaveform's JSON with --json).");
    peaks->add_option("FILE", options->file, "MP3, M4A, M4B or MP4 file")->required();
    auto* width = peaks
                      ->add_option("--width", options->width,
                                   "Pixels across the whole file (default " +
                                       std::to_string(defaultWidth) + ")")
                      ->check(CLI::Range(1, static_cast<int>(Audio::maxPeakPixels)));
    // Excluding --width leaves one way to size the pixels; computePeaks would ignore the width
    // whenever a rate is set.
    peaks->add_option("--pixels-per-second", options->pixelsPerSecond, "Pixels per second")
        ->check(CLI::Range(0.001, 100000.0))
        ->excludes(width);
    peaks->add_flag("--exact", options->exact,
                    "From every sample (on all cores), not a sample of the frames");
    peaks->add_flag("--json", options->json, "Print audiowaveform's JSON (version 2)");
    peaks->add_option("-o,--output", options->output, "Write to this file")->type_name("OUT");
    return {peaks, [options] { return runPeaks(*options); }};
}

} // namespace vellumark::cli
