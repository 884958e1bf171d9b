// Reading decoded audio for playback, against the ffmpeg program's decode of the whole file.
#include "audio_oracle.h"
#include "pcm_stream.h"
#include "peaks.h"
#include "records/vellumark_error.h"

#include <gtest/gtest.h>

using namespace vellumark;
using namespace vellumark::test;

namespace {

class StreamOfEncoding : public testing::TestWithParam<Encoding> {};

std::vector<std::int16_t> readAll(Audio::PcmStream& stream, std::size_t frames) {
    std::vector<std::int16_t> out(frames * static_cast<std::size_t>(stream.channels()));
    std::size_t got = 0;
    // Odd sizes, so reads end inside decoded blocks.
    while (got < frames) {
        const std::size_t n = stream.read(out.data() + got * stream.channels(),
                                          std::min<std::size_t>(777, frames - got));
        if (n == 0) break;
        got += n;
    }
    out.resize(got * static_cast<std::size_t>(stream.channels()));
    return out;
}

} // namespace

TEST_P(StreamOfEncoding, ReadsFromTheStartAndAfterASeekAsTheFullDecode) {
    TemporaryFolder folder;
    const auto file = folder / (std::string("spans.") + GetParam().extension);
    makeAudio(file, spansFor(GetParam().channels), GetParam().codec);
    const std::vector<std::int16_t> decoded = ffmpegDecode(file);
    const int channels = GetParam().channels;

    Audio::PcmStream stream(file.string());
    EXPECT_EQ(stream.sampleRate(), 44100);
    EXPECT_EQ(stream.channels(), channels);
    EXPECT_NEAR(static_cast<double>(stream.durationMs()), 10000, 50);
    const std::vector<std::int16_t> start = readAll(stream, 44100);
    ASSERT_EQ(start.size(), 44100u * channels);
    EXPECT_TRUE(std::equal(start.begin(), start.end(), decoded.begin()));
    EXPECT_EQ(stream.positionMs(), 1000);

    // Into a loud span, then back before it: the same samples as the decode from the start,
    // to within a few units after AAC's noise substitution restarts; back at the very start of
    // an AAC stream the first frame differs by up to 35 units (-60 dBFS): allow 64.
    for (const std::int64_t ms : {3700, 1234, 0}) {
        stream.seek(ms);
        EXPECT_EQ(stream.positionMs(), ms);
        const std::vector<std::int16_t> got = readAll(stream, 4410);
        ASSERT_EQ(got.size(), 4410u * channels);
        const std::size_t from = static_cast<std::size_t>(ms * 441 / 10) * channels;
        int worst = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            worst = std::max(worst, std::abs(got[i] - decoded[from + i]));
        EXPECT_LE(worst, 64) << "after a seek to " << ms << " ms";
    }

    // To the end: every frame once, then nothing.
    stream.seek(9000);
    const std::vector<std::int16_t> tail = readAll(stream, 44100 * 2);
    EXPECT_EQ(tail.size(), decoded.size() - 9 * 44100 * static_cast<std::size_t>(channels));
    std::int16_t spare[64];
    EXPECT_EQ(stream.read(spare, 32 / channels), 0u);
}

INSTANTIATE_TEST_SUITE_P(Encodings, StreamOfEncoding, testing::ValuesIn(encodings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PcmStream, MoreThanTwoChannelsAreDownmixedToTwo) {
    TemporaryFolder folder;
    const auto file = folder / "six.m4a";
    makeAudio(file, "0.3*sin(2*PI*440*t)|0|0|0|0|0", "-c:a aac -channel_layout 5.1", 1);
    Audio::PcmStream stream(file.string());
    EXPECT_EQ(stream.channels(), 2);
    EXPECT_GT(readAll(stream, 44100).size(), 80000u);
}

// What cannot be decoded is a VellumarkError naming the file; whatever audio a damaged file
// still holds is decoded.
TEST(BadInput, IsAClearErrorAndNeverACrash) {
    TemporaryFolder folder;
    const auto good = folder / "good.mp3";
    makeAudio(good, spansFor(1), encodings[0].codec, 4);
    const Bytes bytes = readFile(good);
    writeFile(folder / "empty.mp3", {});
    writeFile(folder / "notes.mp3", bytesOf("These are show notes, not audio.\n"));
    writeFile(folder / "cut.mp3", ByteView(bytes).first(bytes.size() / 2));
    writeFile(folder / "stub.mp3", ByteView(bytes).first(40));
    std::filesystem::create_directory(folder / "folder.mp3");

    for (const char* name : {"empty.mp3", "notes.mp3", "stub.mp3", "folder.mp3", "absent.mp3"}) {
        const std::string path = (folder / name).string();
        const std::string start = std::string("Cannot decode the audio of ") + name + ": ";
        for (int call = 0; call < 3; ++call) {
            try {
                if (call == 0) Audio::PcmStream stream(path);
                if (call == 1) Audio::overviewPeaks(path, 100);
                if (call == 2) Audio::exactPeaks(path, 441, 2);
                ADD_FAILURE() << name << " was decoded";
            } catch (const VellumarkError& error) {
                EXPECT_TRUE(std::string(error.what()).starts_with(start)) << error.what();
                EXPECT_TRUE(std::string(error.what()).ends_with(".")) << error.what();
            }
        }
    }

    // About the first two seconds survive the cut.
    const Audio::Peaks cut = Audio::exactPeaks((folder / "cut.mp3").string(), 441, 2);
    EXPECT_NEAR(static_cast<double>(cut.durationMs), 2000, 150);
    EXPECT_GT(cut.max(50), 20000);
}
