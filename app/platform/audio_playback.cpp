/*
 * Plays decoded audio through Qt's audio sink while the decoding stays off the main thread. play()
 * opens and seeks on a pool thread, and its continuation hands the stream to start(), which wraps
 * it in a PcmFeed and lets a QAudioSink pull from that. Inside the feed a worker fills a buffer
 * while readData() empties it, both under one mutex. finish() takes a started output down again,
 * whether the end, an error or stop() leads there. A round number lets a late open notice that it
 * has been superseded.
 */
#include "platform/audio_playback.h"

#include "decoding.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QFuture>
#include <QIODevice>
#include <QMediaDevices>
#include <QtConcurrent/QtConcurrentRun>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

namespace vellumark {

// The decoded audio as a device the output pulls from: a worker thread keeps a buffer of about
// half a second filled.
class PcmFeed : public QIODevice {
public:
    // Half a second of 16-bit samples: at 44100 Hz in stereo a frame is 4 bytes, so the capacity
    // is 44100 * 4 / 2 = 88200 bytes. stream_ is declared before capacity_ and so is already set
    // when this reads it.
    explicit PcmFeed(std::shared_ptr<Audio::PcmSource> stream)
        : stream_(std::move(stream)),
          capacity_(std::size_t(stream_->sampleRate()) * frameBytes() / 2) {
        // Unbuffered, so QIODevice reads nothing ahead into a store of its own: taken_ then counts
        // only what the output has asked for.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        worker_ = std::jthread([this](std::stop_token stop) { fill(stop); });
    }
    ~PcmFeed() override {
        {
            // Under the lock: the worker cannot be between its check and its wait, where the
            // wake-up would be lost and joining it would wait for ever.
            std::lock_guard lock(guard_);
            worker_.request_stop();
        }
        wake_.notify_all();
    }

    QAudioFormat format() const {
        QAudioFormat format;
        format.setSampleRate(stream_->sampleRate());
        format.setChannelCount(stream_->channels());
        format.setSampleFormat(QAudioFormat::Int16);
        return format;
    }
    // Everything decoded has been taken.
    bool drained() const {
        std::lock_guard lock(guard_);
        // Both parts are needed: an empty buffer alone may just mean that the worker is behind.
        return ended_ && buffer_.size() == taken_;
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override {
        std::lock_guard lock(guard_);
        return qint64(buffer_.size() - taken_) + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* data, qint64 most) override {
        std::lock_guard lock(guard_);
        // May be 0 while the worker is behind, which is no error: the end is told by drained(),
        // not here.
        const std::size_t count = std::min(std::size_t(most), buffer_.size() - taken_);
        std::copy_n(buffer_.data() + taken_, count, data);
        taken_ += count;
        wake_.notify_all();
        return qint64(count);
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::size_t frameBytes() const { return std::size_t(stream_->channels()) * 2; }

    void fill(std::stop_token stop) {
        std::vector<std::int16_t> chunk(4096 * std::size_t(stream_->channels()));
        while (!stop.stop_requested()) {
            {
                std::unique_lock lock(guard_);
                // Checked before a chunk is decoded, so the buffer can pass the capacity by less
                // than one chunk of 4096 frames, which is 16384 bytes in stereo.
                wake_.wait(lock, [&] {
                    return stop.stop_requested() || buffer_.size() - taken_ < capacity_;
                });
                if (stop.stop_requested()) return;
            }
            std::size_t frames = 0;
            try {
                // Decoded without the lock, so readData() never waits for the decoder.
                frames = stream_->read(chunk.data(), 4096);
            } catch (const std::exception&) {
                frames = 0; // a damaged stretch ends playing there
            }
            std::lock_guard lock(guard_);
            if (frames == 0) {
                ended_ = true;
                return;
            }
            // Drop what was taken before appending, so the buffer stays small.
            buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(taken_));
            taken_ = 0;
            const auto* bytes = reinterpret_cast<const char*>(chunk.data());
            buffer_.insert(buffer_.end(), bytes, bytes + frames * frameBytes());
        }
    }

    std::shared_ptr<Audio::PcmSource> stream_;
    std::size_t capacity_;
    mutable std::mutex guard_;
    std::condition_variable wake_;
    std::vector<char> buffer_;
    std::size_t taken_ = 0;
    bool ended_ = false;
    std::jthread worker_; // last: stopped and joined before the rest goes
};

namespace {

using Opened = std::variant<std::shared_ptr<Audio::PcmSource>, QString>;

} // namespace

AudioPlayback::AudioPlayback(QObject* parent) : QObject(parent) {
    ticks_.setInterval(33);
    connect(&ticks_, &QTimer::timeout, this, [this] {
        // The sink may go idle just before the worker notes the end, and then no further state
        // change comes; this tick catches that case.
        if (feed_ && feed_->drained() && sink_ && sink_->state() == QAudio::IdleState) {
            finish();
            return;
        }
        emit positionChanged(position());
    });
}

AudioPlayback::~AudioPlayback() {
    // The sink is a child object and outlives feed_, which goes with the members, so it must stop
    // pulling first.
    if (sink_) sink_->stop();
}

QString AudioPlayback::unavailableReason() {
    if (QMediaDevices::defaultAudioOutput().isNull())
        return tr("No audio output is available (no sound device or sound server), so the "
                  "episode cannot be played.");
    return {};
}

void AudioPlayback::play(const QString& path, std::int64_t fromMs) {
    stop();
    startMs_ = fromMs;
    stoppedAt_ = fromMs;
    // stop() above has raised the number too, so an open still running finds a different round and
    // drops its stream.
    const int round = ++round_;
    opening_ = true;
    emit playingChanged(true);
    // Opening and seeking decode: on a worker thread too.
    QtConcurrent::run([file = path.toStdString(), fromMs]() -> Opened {
        try {
            std::shared_ptr<Audio::PcmSource> stream = Audio::decoding().openStream(file);
            stream->seek(fromMs);
            return stream;
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
    }).then(this, [this, round](const Opened& opened) {
        if (round != round_) return; // stopped or replaced meanwhile
        if (const auto* sentence = std::get_if<QString>(&opened)) {
            opening_ = false;
            emit playingChanged(false);
            emit failed(*sentence);
            return;
        }
        opening_ = false;
        start(std::get<std::shared_ptr<Audio::PcmSource>>(opened));
    });
}

void AudioPlayback::start(std::shared_ptr<Audio::PcmSource> stream) {
    feed_ = std::make_unique<PcmFeed>(std::move(stream));
    sink_ = new QAudioSink(QMediaDevices::defaultAudioOutput(), feed_->format(), this);
    connect(sink_, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (!sink_) return;
        if (state == QAudio::StoppedState && sink_->error() != QAudio::NoError) {
            finish();
            emit failed(tr("The audio output stopped with an error."));
        } else if (state == QAudio::IdleState && feed_ && feed_->drained()) {
            finish();
        }
    });
    sink_->start(feed_.get());
    ticks_.start();
}

std::int64_t AudioPlayback::position() const {
    if (!sink_) return stoppedAt_;
    // Started at 60000 ms with 2500000 microseconds processed, this gives 62500.
    return startMs_ + sink_->processedUSecs() / 1000;
}

void AudioPlayback::stop() {
    // Raised even when nothing plays yet, since an open may be under way whose result must be
    // dropped.
    ++round_;
    // There is no sink while a file is being opened, so finish() would not run to tell that
    // playing ended.
    if (opening_) {
        opening_ = false;
        emit playingChanged(false);
    }
    if (sink_) finish();
}

void AudioPlayback::finish() {
    // Asked while sink_ is still set: without it position() returns the old stoppedAt_.
    stoppedAt_ = position();
    ticks_.stop();
    QAudioSink* sink = sink_;
    sink_ = nullptr;
    // Cut off before the stop, whose state change would otherwise call the handler again.
    disconnect(sink, nullptr, this, nullptr);
    sink->stop();
    // Deleted later because finish() may be running inside a signal of this very sink.
    sink->deleteLater();
    // Only after the sink has stopped pulling; this joins the worker, waiting out a read in
    // progress.
    feed_.reset();
    emit positionChanged(stoppedAt_);
    emit playingChanged(false);
}

} // namespace vellumark
