#include "decoder.h"

#include "records/vellumark_error.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace vellumark::Audio {

namespace {

// Coded frames decoded and dropped before a sought position: enough for MP3's bit reservoir
// (up to 511 bytes back, two frames at low rates) and one frame of overlap-add.
constexpr int prerollFrames = 3;

struct FormatClose {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ResamplerFree {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

std::string ffmpegText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    std::string reason = text;
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(reason[0]));
    return reason;
}

} // namespace

struct Decoder::State {
    std::string name;
    std::unique_ptr<AVFormatContext, FormatClose> format;
    std::unique_ptr<AVCodecContext, CodecFree> codec;
    std::unique_ptr<SwrContext, ResamplerFree> resampler;
    std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameFree> frame{av_frame_alloc()};
    AVStream* stream = nullptr;
    int outChannels = 0;
    bool draining = false;
    bool ended = false;
    std::int64_t nextSample = 0; // where a frame without a timestamp goes
    std::vector<std::int16_t> buffer;

    [[noreturn]] void fail(const std::string& reason) const {
        throw VellumarkError("Cannot decode the audio of " + name + ": " + reason + ".");
    }

    // Sample 0 is the first the decoder gives out: MP3's encoder delay, skipped by the
    // decoder, moves the stream's start.
    std::int64_t origin() const {
        return stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    }
    std::int64_t sampleOf(std::int64_t timestamp) const {
        return av_rescale_q(timestamp - origin(), stream->time_base,
                            AVRational{1, codec->sample_rate});
    }

    void open(const std::string& path, const DecoderOptions& options);
    void openCodec();
    void openResampler(int maxChannels);
    bool receive();
    bool feed();
};

void Decoder::State::open(const std::string& path, const DecoderOptions& options) {
    // Failures reach the user as VellumarkErrors; FFmpeg's own log would only repeat them.
    static const bool quiet = (av_log_set_level(AV_LOG_QUIET), true);
    (void)quiet;
    name = std::filesystem::path(path).filename().string();
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) fail("it is a folder");
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) fail("out of memory");
    // A constant bitrate MP3 is sought by its bitrate, a variable one by its Xing table;
    // without this FFmpeg reads every frame up to the point.
    if (options.fastSeek) raw->flags |= AVFMT_FLAG_FAST_SEEK;
    const int opened = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (opened < 0)
        fail(opened == AVERROR_INVALIDDATA ? "it is not an audio file we can read"
                                           : ffmpegText(opened));
    format.reset(raw);
    if (const int found = avformat_find_stream_info(raw, nullptr); found < 0)
        fail(ffmpegText(found));
    const int index = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) fail("it has no audio");
    stream = raw->streams[index];
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        if (static_cast<int>(i) != index) raw->streams[i]->discard = AVDISCARD_ALL;
    openCodec();
    openResampler(options.maxChannels);
}

void Decoder::State::openCodec() {
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder) fail("its audio format is not supported");
    codec.reset(avcodec_alloc_context3(decoder));
    if (!codec) fail("out of memory");
    if (avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0)
        fail("its audio parameters are not valid");
    codec->thread_count = 1; // the callers run one decoder per thread
    codec->pkt_timebase = stream->time_base;
    if (const int opened = avcodec_open2(codec.get(), decoder, nullptr); opened < 0)
        fail(ffmpegText(opened));
    if (codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0)
        fail("it has no audio samples");
}

void Decoder::State::openResampler(int maxChannels) {
    AVChannelLayout in{};
    if (av_channel_layout_copy(&in, &codec->ch_layout) < 0) fail("out of memory");
    if (in.order == AV_CHANNEL_ORDER_UNSPEC) av_channel_layout_default(&in, in.nb_channels);
    AVChannelLayout out{};
    if (maxChannels > 0 && in.nb_channels > maxChannels)
        av_channel_layout_default(&out, maxChannels);
    else
        av_channel_layout_copy(&out, &in);
    outChannels = out.nb_channels;
    SwrContext* raw = nullptr;
    const int made = swr_alloc_set_opts2(&raw, &out, AV_SAMPLE_FMT_S16, codec->sample_rate, &in,
                                         codec->sample_fmt, codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    resampler.reset(raw);
    if (made < 0 || swr_init(raw) < 0) fail("its sample format cannot be converted");
}

// Takes the next decoded frame from the codec into `frame`; false when it needs input.
bool Decoder::State::receive() {
    const int received = avcodec_receive_frame(codec.get(), frame.get());
    if (received == 0) return true;
    if (received == AVERROR_EOF) ended = true;
    return false;
}

// Sends the next packet of the stream (or the end of it) to the codec; false at the end.
bool Decoder::State::feed() {
    if (draining) return false;
    for (;;) {
        const int read = av_read_frame(format.get(), packet.get());
        if (read < 0) {
            // The end, or a read error in a damaged file: decode what came before either way.
            draining = true;
            avcodec_send_packet(codec.get(), nullptr);
            return true;
        }
        if (packet->stream_index != stream->index) {
            av_packet_unref(packet.get());
            continue;
        }
        const int sent = avcodec_send_packet(codec.get(), packet.get());
        av_packet_unref(packet.get());
        // A damaged packet is skipped, as players do; the rest of the file still decodes.
        if (sent == 0 || sent == AVERROR_INVALIDDATA) return true;
        if (sent != AVERROR(EAGAIN)) fail(ffmpegText(sent));
        return true;
    }
}

Decoder::Decoder(const std::string& path, const DecoderOptions& options)
    : state(std::make_unique<State>()) {
    state->open(path, options);
}

Decoder::~Decoder() = default;

int Decoder::sampleRate() const {
    return state->codec->sample_rate;
}
int Decoder::channels() const {
    return state->outChannels;
}

std::int64_t Decoder::durationMs() const {
    const AVStream* stream = state->stream;
    if (stream->duration > 0)
        return av_rescale_q(stream->duration, stream->time_base, AVRational{1, 1000});
    if (state->format->duration > 0) return state->format->duration / (AV_TIME_BASE / 1000);
    return 0;
}

std::int64_t Decoder::totalSamples() const {
    return durationMs() * state->codec->sample_rate / 1000;
}

int Decoder::frameSamples() const {
    const int size = state->codec->frame_size;
    return size > 0 ? size : 1152;
}

void Decoder::seekBefore(std::int64_t sample) {
    State& s = *state;
    // Before 0 too: AAC's first frame (the encoder's priming) sits at a negative time.
    const std::int64_t from = sample - prerollFrames * frameSamples();
    const std::int64_t timestamp =
        av_rescale_q(from, AVRational{1, s.codec->sample_rate}, s.stream->time_base) + s.origin();
    if (av_seek_frame(s.format.get(), s.stream->index, timestamp, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(s.format.get(), s.stream->index, 0, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(s.codec.get());
    swr_init(s.resampler.get());
    s.draining = false;
    s.ended = false;
    s.nextSample = from;
}

std::optional<Block> Decoder::next() {
    State& s = *state;
    for (;;) {
        if (s.ended) return std::nullopt;
        if (s.receive()) break;
        if (s.ended) return std::nullopt;
        if (!s.feed()) return std::nullopt;
    }
    AVFrame* frame = s.frame.get();
    const int frames = frame->nb_samples;
    s.buffer.resize(static_cast<std::size_t>(frames) * s.outChannels);
    auto* out = reinterpret_cast<std::uint8_t*>(s.buffer.data());
    const int converted =
        swr_convert(s.resampler.get(), &out, frames,
                    const_cast<const std::uint8_t**>(frame->extended_data), frames);
    const std::int64_t timestamp = frame->best_effort_timestamp;
    av_frame_unref(frame);
    if (converted < 0) s.fail("its samples cannot be converted");
    Block block;
    block.firstSample = timestamp != AV_NOPTS_VALUE ? s.sampleOf(timestamp) : s.nextSample;
    block.frames = converted;
    block.samples = s.buffer.data();
    s.nextSample = block.firstSample + converted;
    return block;
}

} // namespace vellumark::Audio
