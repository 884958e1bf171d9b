/*
 * Supplies waveform peaks at rising detail and the pauses found in them. start() reads a coarse
 * overview; its arrival sets off a first pause search and a finer read of the whole file, which
 * leads to a second search. Zooming in adds a region read through showRegion(), and best() picks
 * among the three. Work runs on two pools with copied inputs, and results are stored in
 * continuations on this object's thread, so the members need no lock.
 */
#include "model/episode_waveform.h"

#include "decoding.h"

#include <QFuture>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <exception>
#include <variant>

namespace vellumark {

namespace {

// A task's answer: the peaks, or the sentence telling why there are none.
using Outcome = std::variant<std::shared_ptr<const Audio::Peaks>, QString>;

// An exception has to become a value here: the continuations take a plain Outcome and would not
// run if the task threw.
template <typename Read> Outcome attempt(Read read) {
    try {
        return std::make_shared<const Audio::Peaks>(read());
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

std::size_t bytesOf(const std::shared_ptr<const Audio::Peaks>& peaks) {
    return peaks ? peaks->data.size() * sizeof(std::int16_t) : 0;
}

// Peaks that reach their own end count as covering a wish beyond it: with a start of 0 and a
// duration of 60000, a wish up to 61000 is covered once the last pixel ends at 60000.
bool covers(const Audio::Peaks& peaks, std::int64_t fromMs, std::int64_t toMs) {
    if (peaks.length() == 0) return false;
    const std::int64_t end = peaks.pixelStartMs(peaks.length());
    return peaks.startMs <= fromMs && (end >= toMs || end >= peaks.startMs + peaks.durationMs);
}

} // namespace

double EpisodeWaveform::Span::msPerPixel() const {
    if (!peaks || peaks->sampleRate <= 0) return 0;
    // 441 samples a pixel at 44100 Hz make 10 ms.
    return 1000.0 * peaks->samplesPerPixel / peaks->sampleRate;
}

EpisodeWaveform::EpisodeWaveform(QString path, QObject* parent)
    : QObject(parent), path_(std::move(path)) {
    pool_.setMaxThreadCount(2); // a region and a pause search at once
    // The whole-file read has a pool of its own, so it never takes a thread from region reads or
    // pause searches.
    background_.setMaxThreadCount(1);
    background_.setThreadPriority(QThread::IdlePriority);
    regionDelay_.setSingleShot(true);
    regionDelay_.setInterval(60);
    connect(&regionDelay_, &QTimer::timeout, this, &EpisodeWaveform::readRegion);
}

EpisodeWaveform::~EpisodeWaveform() {
    // Both stops are requested before either wait, so running reads can break off early instead of
    // being waited for in full.
    stop_->request_stop();
    if (regionStop_) regionStop_->request_stop();
    pool_.waitForDone();
    background_.waitForDone();
}

void EpisodeWaveform::start() {
    QtConcurrent::run(&pool_, [path = path_.toStdString(), stop = stop_->get_token()] {
        return attempt([&] { return Audio::decoding().overviewPeaks(path, overviewPixels, stop); });
    }).then(this, [this](const Outcome& outcome) {
        // Only a failed overview is reported; a failed whole-file or region read leaves the
        // coarser peaks in use.
        if (const auto* sentence = std::get_if<QString>(&outcome)) return fail(*sentence);
        overview_ = std::get<Shared>(outcome);
        emit overviewReady();
        findPauses();
        readWholeFile();
    });
}

void EpisodeWaveform::readWholeFile() {
    const Audio::Peaks& overview = *overview_;
    // Without a sample rate or a length no pixel size can be worked out.
    if (overview.sampleRate <= 0 || overview.durationMs <= 0) return;
    // An hour at 44100 Hz is 158,760,000 samples, or 360,000 pixels at 441 samples each. A file
    // that would exceed the budget gets more samples a pixel.
    const double samples = double(overview.durationMs) * overview.sampleRate / 1000.0;
    // No finer than the closest zoom (10 ms a pixel), no more pixels than the budget allows.
    const int samplesPerPixel = std::max(overview.sampleRate / 100,
                                         int(std::ceil(samples / double(wholePixelsAtMost))) + 1);
    const int threads = std::max(1, QThread::idealThreadCount() / 2);
    QtConcurrent::run(&background_, [path = path_.toStdString(), samplesPerPixel, threads,
                                     stop = stop_->get_token()] {
        return attempt([&] {
            return Audio::decoding().exactPeaks(path, samplesPerPixel, threads, stop, 0, -1, {});
        });
    }).then(this, [this](const Outcome& outcome) {
        // A file the overview could read but not decode to its end keeps its overview.
        if (!std::holds_alternative<Shared>(outcome)) return;
        whole_ = std::get<Shared>(outcome);
        // best() prefers the region, so one that is no finer than the whole file would hide equal
        // or better peaks: a region at 12 ms a pixel goes when the whole file has 10.
        if (region_ && Span{&*region_}.msPerPixel() >= Span{&*whole_}.msPerPixel())
            region_ = nullptr;
        emit detailReady();
        findPauses();
    });
}

EpisodeWaveform::Span EpisodeWaveform::best(std::int64_t fromMs, std::int64_t toMs) const {
    // The region is usually the finest but partial, so it serves only when it covers the span; the
    // other two run over the full length.
    if (region_ && covers(*region_, fromMs, toMs)) return {region_.get()};
    if (whole_) return {whole_.get()};
    return {overview_.get()};
}

std::size_t EpisodeWaveform::peakBytes() const {
    return bytesOf(overview_) + bytesOf(whole_) + bytesOf(region_);
}

void EpisodeWaveform::showRegion(std::int64_t fromMs, std::int64_t toMs, double msPerPixel) {
    if (!overview_ || msPerPixel <= 0 || toMs <= fromMs) return;
    // For a wish of 10 ms a pixel, peaks at 15 will do and peaks at 16 start a read. The null
    // check matters because a span without peaks reports 0, which would look fine enough.
    const Span shown = best(fromMs, toMs);
    // Half a pixel's difference is not worth a read.
    if (shown.peaks && shown.msPerPixel() <= msPerPixel * 1.5) return;
    // A newer wish replaces the waiting one and restarts the delay, so a run of quick zoom steps
    // ends in one read.
    wish_ = Wish{fromMs, toMs, msPerPixel};
    regionDelay_.start();
}

void EpisodeWaveform::readRegion() {
    if (!wish_ || !overview_) return;
    const Wish wish = *wish_;
    wish_.reset();
    const int rate = overview_->sampleRate;
    const int samplesPerPixel = std::max(1, int(wish.msPerPixel * rate / 1000.0));
    // A screen's width either side as well, so a little scrolling needs no new read; no more
    // than the budget.
    const std::int64_t width = wish.toMs - wish.fromMs;
    const double msPerPeak = 1000.0 * samplesPerPixel / rate;
    const auto most = std::int64_t(msPerPeak * double(regionPixelsAtMost));
    // For a wish of 10000 to 20000 ms with room for 16000, the margin is 3000 and the read runs
    // from 7000 to 23000. With ample room it is a full width of 10000. A wish wider than the
    // budget gets no margin and is cut at its end.
    const std::int64_t margin = std::min(width, std::max<std::int64_t>(0, (most - width) / 2));
    const std::int64_t fromMs = std::max<std::int64_t>(0, wish.fromMs - margin);
    const std::int64_t toMs = std::min(wish.toMs + margin, fromMs + most);
    if (regionStop_) regionStop_->request_stop();
    // A stop source cannot be reset once used, so each read gets a new one, which also identifies
    // it.
    regionStop_ = std::make_shared<std::stop_source>();
    QtConcurrent::run(&pool_, [path = path_.toStdString(), samplesPerPixel, fromMs, toMs,
                               stop = regionStop_->get_token()] {
        return attempt([&] {
            return Audio::decoding().exactPeaks(path, samplesPerPixel, 1, stop, fromMs, toMs, {});
        });
    }).then(this, [this, stop = regionStop_](const Outcome& outcome) {
        // A stopped read may still deliver; comparing sources drops its answer once a later read
        // has begun. Until a new region arrives the old one stays in use.
        if (stop != regionStop_ || !std::holds_alternative<Shared>(outcome)) return;
        region_ = std::get<Shared>(outcome);
        emit detailReady();
    });
}

void EpisodeWaveform::setPauseRule(const Audio::PauseRule& rule) {
    if (rule.thresholdDb == rule_.thresholdDb && rule.minimumMs == rule_.minimumMs) return;
    rule_ = rule;
    findPauses();
}

void EpisodeWaveform::findPauses() {
    // The region is left out because it covers only part of the file. The copied pointer keeps
    // these peaks alive even if whole_ takes over during the search.
    const Shared source = whole_ ? whole_ : overview_;
    if (!source) return;
    // Two searches can run at once and finish in either order, so each carries a number and only
    // the latest may store its pauses.
    const int round = ++pauseRound_;
    QtConcurrent::run(&pool_, [source, rule = rule_] {
        return Audio::findPauses(*source, rule);
    }).then(this, [this, round](const std::vector<Audio::Pause>& found) {
        if (round != pauseRound_) return;
        pauses_ = found;
        pausesFound_ = round;
        emit pausesChanged();
    });
}

void EpisodeWaveform::fail(const QString& sentence) {
    // Stored before the signal, so a receiver that looks at the state already finds the failure.
    failure_ = sentence;
    emit failed(sentence);
}

} // namespace vellumark
