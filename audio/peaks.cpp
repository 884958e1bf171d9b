#include "peaks.h"

#include "decoder.h"
#include "peak_range.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

namespace vellumark::Audio {

namespace {

constexpr std::int64_t untilTheEnd = std::numeric_limits<std::int64_t>::max();

// Pixels of one stretch of the file, decoded by one thread: [from, to) in samples, `from` on a
// pixel boundary.
struct Stretch {
    std::int64_t from = 0;
    std::int64_t to = untilTheEnd;
    PeakRange range;
};

// Shares the samples decoded so far among the threads, as a fraction of the expected total.
class ProgressShare {
public:
    ProgressShare(const DecodeProgress& progress, std::int64_t expected)
        : progress(progress), expected(std::max<std::int64_t>(1, expected)) {}
    void add(std::int64_t samples) {
        if (!progress.report) return;
        const std::int64_t now = done.fetch_add(samples) + samples;
        const std::int64_t step = expected / 100 + 1;
        if (now / step == (now - samples) / step) return;
        const std::scoped_lock lock(reporting);
        progress.report(std::min(1.0, static_cast<double>(now) / static_cast<double>(expected)));
    }

private:
    const DecodeProgress& progress;
    std::int64_t expected;
    std::atomic<std::int64_t> done{0};
    std::mutex reporting;
};

void decodeStretch(const std::string& path, Stretch& stretch, const std::stop_token& stop,
                   ProgressShare& share) {
    Decoder decoder(path);
    if (stretch.from > 0) decoder.seekBefore(stretch.from);
    while (!stop.stop_requested()) {
        const std::optional<Block> block = decoder.next();
        if (!block || block->firstSample >= stretch.to) break;
        stretch.range.add(*block, decoder.channels(), stretch.from, stretch.to);
        share.add(block->frames);
    }
}

// Runs one decoding job per stretch, side by side; the first failure is thrown afterwards.
void decodeAll(const std::string& path, std::vector<Stretch>& stretches,
               const std::stop_token& stop, ProgressShare& share) {
    std::vector<std::exception_ptr> failures(stretches.size());
    {
        std::vector<std::jthread> workers;
        for (std::size_t i = 1; i < stretches.size(); ++i)
            workers.emplace_back([&, i] {
                try {
                    decodeStretch(path, stretches[i], stop, share);
                } catch (...) {
                    failures[i] = std::current_exception();
                }
            });
        try {
            decodeStretch(path, stretches[0], stop, share);
        } catch (...) {
            failures[0] = std::current_exception();
        }
    }
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

int threadsToUse(int threads) {
    if (threads > 0) return threads;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The samples per pixel that keep `samples` within the memory allowed for one episode's peaks.
int boundedSamplesPerPixel(std::int64_t samples, int samplesPerPixel) {
    const std::int64_t fewest = (samples + maxPeakPixels - 1) / maxPeakPixels;
    return static_cast<int>(std::max<std::int64_t>({1, samplesPerPixel, fewest}));
}

} // namespace

Peaks exactPeaks(const std::string& path, int samplesPerPixel, int threads, std::stop_token stop,
                 std::int64_t fromMs, std::int64_t toMs, const DecodeProgress& progress) {
    const Decoder probe(path);
    Peaks peaks;
    peaks.sampleRate = probe.sampleRate();
    peaks.exact = true;
    const std::int64_t rate = peaks.sampleRate;
    const std::int64_t first = std::max<std::int64_t>(0, fromMs) * rate / 1000;
    const std::int64_t last = toMs < 0 ? untilTheEnd : toMs * rate / 1000;
    const std::int64_t expected =
        std::max<std::int64_t>(0, std::min(last, std::max(probe.totalSamples(), first)) - first);
    peaks.samplesPerPixel = boundedSamplesPerPixel(expected, samplesPerPixel);
    peaks.startMs = first * 1000 / rate;

    // Stretches of whole pixels, one per thread; the last runs on to `last` (the container's
    // duration is only an estimate).
    const std::int64_t pixels = (expected + peaks.samplesPerPixel - 1) / peaks.samplesPerPixel;
    const int count = static_cast<int>(
        std::clamp<std::int64_t>(threadsToUse(threads), 1, std::max<std::int64_t>(1, pixels)));
    std::vector<Stretch> stretches;
    for (int i = 0; i < count; ++i) {
        const std::int64_t from = first + pixels * i / count * peaks.samplesPerPixel;
        const std::int64_t to =
            i + 1 == count ? last : first + pixels * (i + 1) / count * peaks.samplesPerPixel;
        stretches.push_back({from, to, PeakRange(from, peaks.samplesPerPixel)});
    }
    ProgressShare share(progress, expected);
    decodeAll(path, stretches, stop, share);

    std::int64_t reachedSamples = 0;
    for (const Stretch& stretch : stretches) {
        if (stretch.range.data.empty()) continue;
        const std::size_t offset =
            static_cast<std::size_t>((stretch.from - first) / peaks.samplesPerPixel) * 2;
        peaks.data.resize(offset, 0);
        peaks.data.insert(peaks.data.end(), stretch.range.data.begin(), stretch.range.data.end());
        reachedSamples = std::max(reachedSamples, stretch.range.lastSample + 1 - first);
    }
    peaks.durationMs = reachedSamples * 1000 / rate;
    return peaks;
}

Peaks overviewPeaks(const std::string& path, int pixels, std::stop_token stop) {
    Decoder decoder(path, {.fastSeek = true});
    const std::int64_t total = decoder.totalSamples();
    pixels = std::clamp(pixels, 1, static_cast<int>(maxPeakPixels));
    const int perPixel = static_cast<int>(std::max<std::int64_t>(1, (total + pixels - 1) / pixels));
    const int frame = decoder.frameSamples();
    // A coded frame or two decoded and dropped after each seek, then a short look: where the
    // pixels are so narrow that this would decode most of the file, decode all of it instead.
    const int preroll = 1;
    const int look = 2;
    const std::int64_t framesPerPixel = perPixel / frame;
    if (total <= 0 || framesPerPixel < 4 * (preroll + look))
        return exactPeaks(path, perPixel, 0, stop);

    // More looks per pixel where the pixels are long, within a budget of decoded frames.
    constexpr std::int64_t budgetFrames = 8000;
    const auto looks = static_cast<int>(std::clamp<std::int64_t>(
        budgetFrames / (static_cast<std::int64_t>(pixels) * (preroll + look)), 1,
        framesPerPixel / (4 * (preroll + look))));

    Peaks peaks;
    peaks.sampleRate = decoder.sampleRate();
    peaks.samplesPerPixel = perPixel;
    peaks.durationMs = decoder.durationMs();
    PeakRange range(0, perPixel);
    for (int pixel = 0; pixel < pixels && !stop.stop_requested(); ++pixel) {
        const std::int64_t start = static_cast<std::int64_t>(pixel) * perPixel;
        if (start >= total) break;
        for (int i = 0; i < looks; ++i) {
            decoder.seekBefore(start + (perPixel * (2 * i + 1)) / (2 * looks));
            // The seek lands near the point; which pixel a look serves is known, so the
            // samples count for it whatever their timestamps say.
            for (int decoded = 0; decoded < preroll + look; ++decoded) {
                const std::optional<Block> block = decoder.next();
                if (!block) break;
                if (decoded < preroll) continue;
                const auto [low, high] = std::minmax_element(
                    block->samples, block->samples + block->frames * decoder.channels());
                if (block->frames > 0) range.include(static_cast<std::size_t>(pixel), *low, *high);
            }
        }
    }
    peaks.data = std::move(range.data);
    peaks.data.resize(2 * static_cast<std::size_t>((total + perPixel - 1) / perPixel), 0);
    return peaks;
}

} // namespace vellumark::Audio
