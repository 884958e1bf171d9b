/*
 * Finds the silent stretches of one audio file by measuring its peaks in pixels of about 10 ms and
 * passing them, with the level and length limits, to Audio::findPauses. Parsing fills a
 * PausesOptions that the returned command shares, and runPauses then does the work. The search
 * finishes before any result is printed, so a failure gives one line on standard error and no
 * partial list.
 */
#include "pauses_command.h"

#include "base/time_text.h"
#include "decoding.h"
#include "pauses.h"
#include "records/failure_reason.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

namespace vellumark::cli {

namespace {

struct PausesOptions {
    std::string file;
    double thresholdDb = -40;
    double minimumSeconds = 0.8;
    bool json = false;
};

// Pixels of 10 ms: pauses are found to a hundredth of a second (coarser only on books long
// enough to reach the peaks' memory bound).
constexpr int pixelsPerSecond = 100;

int runPauses(const PausesOptions& options) {
    std::vector<Audio::Pause> pauses;
    try {
        const Audio::Decoding& audio = Audio::decoding();
        // At 44100 Hz this is 441 samples a pixel; the division drops the remainder, so 22050 Hz
        // gives 220. The floor of 1 keeps a rate below 100 Hz from giving pixels of no samples.
        const int perPixel =
            std::max(1, audio.openStream(options.file)->sampleRate() / pixelsPerSecond);
        const Audio::Peaks peaks = audio.exactPeaks(options.file, perPixel, 0, {}, 0, -1, {});
        // Rounding keeps a product that lands just under a whole millisecond from losing one; 0.8
        // s becomes 800 ms.
        const Audio::PauseRule rule{options.thresholdDb,
                                    std::llround(options.minimumSeconds * 1000)};
        pauses = Audio::findPauses(peaks, rule);
    } catch (const std::exception& error) {
        std::cerr << options.file << ": " << failureReason(error, options.file) << '\n';
        return exitFailure;
    }
    // Finding no pauses is a success: JSON prints an empty array, the text form prints nothing.
    if (options.json) {
        auto array = nlohmann::ordered_json::array();
        for (const Audio::Pause& pause : pauses)
            array.push_back({{"start", pause.startMs}, {"end", pause.endMs}});
        std::cout << array.dump(1, ' ') << '\n';
    } else {
        for (const Audio::Pause& pause : pauses)
            std::cout << TimeText::format(pause.startMs, true) << "  "
                      << TimeText::format(pause.endMs, true) << '\n';
    }
    std::cout.flush();
    return exitSuccess;
}

} // namespace

Command addPausesCommand(CLI::App& parent) {
    // CLI11 writes into these fields while parsing, after this function has returned, so the
    // lambda's shared pointer must keep them alive.
    auto options = std::make_shared<PausesOptions>();
    CLI::App* pauses = parent.add_subcommand("pauses", "List the silent stretches of an episode.");
    pauses->add_option("FILE", options->file, "MP3, M4A, M4B or MP4 file")->required();
    pauses
        ->add_option("--threshold", options->thresholdDb,
                     "Loudest level of a pause in dBFS (default -40)")
        ->type_name("DB")
        ->check(CLI::Range(-150.0, 0.0));
    pauses
        ->add_option("--min-length", options->minimumSeconds,
                     "Shortest pause in seconds (default 0.8)")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.0, 86400.0));
    pauses->add_flag("--json", options->json,
                     "Print a JSON array of the pauses, start and end in ms");
    return {pauses, [options] { return runPauses(*options); }};
}

} // namespace vellumark::cli
