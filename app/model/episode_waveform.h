#pragma once

#include "pauses.h"
#include "peaks.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace vellumark {

// The peaks and pauses of one episode's audio, read off the main thread: first a sampled
// overview of the whole file, then every sample of the whole file in the background, and, when
// a view is zoomed in further than those show, every sample of the region in view. At most
// `byteBudget` bytes of peaks are kept.
class EpisodeWaveform : public QObject {
    Q_OBJECT
public:
    static constexpr std::size_t byteBudget = 8 * 1024 * 1024;
    // Pixels of the overview and the most the whole-file and region peaks may have.
    static constexpr int overviewPixels = 2000;
    static constexpr std::size_t wholePixelsAtMost = 1'500'000;
    static constexpr std::size_t regionPixelsAtMost = 250'000;

    explicit EpisodeWaveform(QString path, QObject* parent = nullptr);
    // Stops the reading still running and waits for its threads (they stop within a frame).
    ~EpisodeWaveform() override;

    const QString& path() const { return path_; }
    // Starts reading the overview (and after it the whole file).
    void start();

    // Peaks (none yet: null) and how much time a pixel of them covers.
    struct Span {
        const Audio::Peaks* peaks = nullptr;
        double msPerPixel() const;
    };
    // The finest peaks that cover [fromMs, toMs).
    Span best(std::int64_t fromMs, std::int64_t toMs) const;
    const Audio::Peaks* overview() const { return overview_.get(); }
    bool hasWholeFile() const { return whole_ != nullptr; }
    std::int64_t durationMs() const { return overview_ ? overview_->durationMs : 0; }
    std::size_t peakBytes() const;

    // A view shows [fromMs, toMs) at `msPerPixel`: when the peaks read so far are coarser, the
    // region's own are read (after a short pause, so scrolling asks once).
    void showRegion(std::int64_t fromMs, std::int64_t toMs, double msPerPixel);

    const std::vector<Audio::Pause>& pauses() const { return pauses_; }
    // Whether the pauses shown are those of the whole file's exact peaks and the current rule.
    bool pausesSettled() const { return whole_ && pausesFound_ == pauseRound_; }
    const Audio::PauseRule& pauseRule() const { return rule_; }
    void setPauseRule(const Audio::PauseRule& rule);

    // Why the audio could not be read; empty while none failed.
    const QString& failure() const { return failure_; }

signals:
    void overviewReady();
    // Finer peaks arrived (the whole file's or a region's).
    void detailReady();
    void pausesChanged();
    void failed(const QString& sentence);

private:
    void readWholeFile();
    void readRegion();
    void findPauses();
    void fail(const QString& sentence);

    QString path_;
    // Its own threads: reading a ten-hour book whole takes minutes, which would hold up the
    // program's shared pool (covers, thumbnails) meanwhile. The whole file is read at idle
    // priority, so it never takes the processor from the window or from what the view waits for.
    QThreadPool pool_;
    QThreadPool background_;
    std::shared_ptr<std::stop_source> stop_ = std::make_shared<std::stop_source>();
    std::shared_ptr<std::stop_source> regionStop_;
    // Shared with the pause search, which may outlive this object.
    using Shared = std::shared_ptr<const Audio::Peaks>;
    Shared overview_;
    Shared whole_;
    Shared region_;
    struct Wish {
        std::int64_t fromMs = 0;
        std::int64_t toMs = 0;
        double msPerPixel = 0;
    };
    std::optional<Wish> wish_;
    QTimer regionDelay_;
    Audio::PauseRule rule_;
    std::vector<Audio::Pause> pauses_;
    int pauseRound_ = 0; // the newest pause search; older answers are dropped
    int pausesFound_ = 0;
    QString failure_;
};

} // namespace vellumark
