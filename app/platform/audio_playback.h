#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>

class QAudioSink;

namespace vellumark {
namespace Audio {
class PcmSource;
}

class PcmFeed;

// Plays an audio file from a given time through the desktop's audio output: a worker thread
// decodes into a small buffer that the output pulls from, so nothing decodes on the main thread
// and the position is counted in the frames the output has taken.
class AudioPlayback : public QObject {
    Q_OBJECT
public:
    explicit AudioPlayback(QObject* parent = nullptr);
    // Stops playing.
    ~AudioPlayback() override;

    // Why nothing can be played here (no output device), or empty when playing can work.
    static QString unavailableReason();

    // Plays `path` from `fromMs`, after stopping what plays; a file that cannot be decoded is
    // told with failed().
    void play(const QString& path, std::int64_t fromMs);
    void stop();
    // Playing, or opening the file to play it.
    bool isPlaying() const { return opening_ || sink_ != nullptr; }
    // The time of the frame being played, or where playing stopped.
    std::int64_t position() const;

signals:
    void playingChanged(bool playing);
    // Told about thirty times a second while playing.
    void positionChanged(std::int64_t ms);
    void failed(const QString& sentence);

private:
    void start(std::shared_ptr<Audio::PcmSource> stream);
    void finish();

    std::unique_ptr<PcmFeed> feed_;
    QAudioSink* sink_ = nullptr;
    std::int64_t startMs_ = 0;
    std::int64_t stoppedAt_ = 0;
    int round_ = 0; // the newest play(); an older one's opened file is dropped
    bool opening_ = false;
    QTimer ticks_;
};

} // namespace vellumark
