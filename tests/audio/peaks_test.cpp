// Peaks and pauses against the ffmpeg program's own decode of files it made with known loud and
// silent spans.
#include "audio_oracle.h"
#include "pauses.h"
#include "peaks.h"

#include <gtest/gtest.h>

using namespace vellumark;
using namespace vellumark::test;

namespace {

constexpr int perPixel = 441; // 10 ms at 44.1 kHz

class PeaksOfEncoding : public testing::TestWithParam<Encoding> {
protected:
    void SetUp() override {
        file = folder / (std::string("spans.") + GetParam().extension);
        makeAudio(file, spansFor(GetParam().channels), GetParam().codec);
        decoded = ffmpegDecode(file);
    }
    TemporaryFolder folder;
    std::filesystem::path file;
    std::vector<std::int16_t> decoded;
};

// After a seek, AAC's noise substitution starts from another random state: decoded values
// differ from a decode from the start by a few units, never more.
constexpr int seekSlack = 4;

// Where threads meet, a pixel may take its samples from a seek's timestamps rather than
// from a count from the start: allow each value the extremes of its neighbours.
void expectWithinNeighbours(const std::vector<std::int16_t>& actual,
                            const std::vector<std::int16_t>& expected, std::size_t offset = 0) {
    const std::size_t pixels = actual.size() / 2;
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::size_t e = p + offset;
        const std::size_t from = e > 0 ? e - 1 : 0;
        const std::size_t to = std::min(expected.size() / 2, e + 2);
        std::int16_t low = 0, high = 0;
        for (std::size_t n = from; n < to; ++n) {
            low = std::min(low, expected[2 * n]);
            high = std::max(high, expected[2 * n + 1]);
        }
        EXPECT_GE(actual[2 * p], low - seekSlack) << "pixel " << p;
        EXPECT_LE(actual[2 * p + 1], high + seekSlack) << "pixel " << p;
    }
}

} // namespace

TEST_P(PeaksOfEncoding, ExactPeaksOnOneThreadAreThoseOfTheFullDecode) {
    const Audio::Peaks peaks = Audio::exactPeaks(file.string(), perPixel, 1);
    EXPECT_TRUE(peaks.exact);
    EXPECT_EQ(peaks.sampleRate, 44100);
    EXPECT_EQ(peaks.samplesPerPixel, perPixel);
    // Counted from the first decoded sample, as ffmpeg writes them: the same samples.
    EXPECT_EQ(peaks.data, pixelExtremes(decoded, GetParam().channels, perPixel));
    EXPECT_NEAR(static_cast<double>(peaks.durationMs), 10000, 50);
}

TEST_P(PeaksOfEncoding, ThreadsSplitTheFileWithoutLosingOrMovingSamples) {
    const auto expected = pixelExtremes(decoded, GetParam().channels, perPixel);
    const Audio::Peaks peaks = Audio::exactPeaks(file.string(), perPixel, 3);
    ASSERT_EQ(peaks.length(), expected.size() / 2);
    expectWithinNeighbours(peaks.data, expected);
    // Away from the two meeting points every pixel is exact.
    std::size_t differing = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        differing += std::abs(peaks.data[i] - expected[i]) > seekSlack;
    EXPECT_LE(differing, 8u);
}

TEST_P(PeaksOfEncoding, ARegionStartsAtItsFirstPixel) {
    const auto expected = pixelExtremes(decoded, GetParam().channels, perPixel);
    const Audio::Peaks peaks = Audio::exactPeaks(file.string(), perPixel, 2, {}, 3000, 7000);
    EXPECT_EQ(peaks.startMs, 3000);
    EXPECT_EQ(peaks.pixelStartMs(100), 4000);
    ASSERT_EQ(peaks.length(), 400u);
    expectWithinNeighbours(peaks.data, expected, 300);
}

TEST_P(PeaksOfEncoding, PausesAreTheSilentSpansOfTheDecode) {
    // The codecs' noise around silence stays far below -40 dBFS; edges fall within a pixel or
    // two of the decode's (pre-echo of the encoder before a tone starts included).
    const Audio::Peaks peaks = Audio::exactPeaks(file.string(), perPixel, 2);
    const auto pauses = Audio::findPauses(peaks, {.thresholdDb = -40, .minimumMs = 800});
    const auto runs = silentRuns(decoded, GetParam().channels, 327, 44100 * 8 / 10);
    ASSERT_EQ(pauses.size(), runs.size());
    ASSERT_EQ(pauses.size(), 2u);
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(pauses[i].startMs), runs[i].first / 44.1, 20);
        EXPECT_NEAR(static_cast<double>(pauses[i].endMs), runs[i].second / 44.1, 20);
    }
    EXPECT_NEAR(static_cast<double>(pauses[0].startMs), 2000, 60);
    EXPECT_NEAR(static_cast<double>(pauses[0].endMs), 3500, 60);
    EXPECT_NEAR(static_cast<double>(pauses[1].startMs), 8000, 60);
}

INSTANTIATE_TEST_SUITE_P(Encodings, PeaksOfEncoding, testing::ValuesIn(encodings),
                         [](const auto& info) { return std::string(info.param.name); });

// Two minutes with 12 s of tone then 12 s of silence, in 20 pixels of 6 s: far too long to
// decode whole for an overview, so it is sampled.
class OverviewOfEncoding : public testing::TestWithParam<Encoding> {};

TEST_P(OverviewOfEncoding, SampledPixelsStayWithinTheExactOnesAndKeepLoudAndSilent) {
    TemporaryFolder folder;
    const auto file = folder / (std::string("long.") + GetParam().extension);
    const std::string tone = "0.8*sin(2*PI*440*t)*lt(mod(t,24),12)";
    makeAudio(file, GetParam().channels == 1 ? tone : tone + "|" + tone, GetParam().codec, 120);

    const Audio::Peaks overview = Audio::overviewPeaks(file.string(), 20);
    EXPECT_FALSE(overview.exact);
    ASSERT_EQ(overview.length(), 20u);
    Audio::Peaks exact = Audio::exactPeaks(file.string(), overview.samplesPerPixel, 2);
    // AAC's last frame runs a few samples past the container's duration (FFmpeg keeps them).
    ASSERT_GE(exact.length(), 20u);
    ASSERT_LE(exact.length(), 21u);
    exact.data.resize(40);
    expectWithinNeighbours(overview.data, exact.data);
    for (std::size_t p = 0; p < 20; ++p) {
        const bool loud = (p / 2) % 2 == 0;
        const int level = std::max(-int{overview.min(p)}, int{overview.max(p)});
        if (loud)
            EXPECT_GT(level, 20000) << "pixel " << p;
        else
            EXPECT_LT(level, 100) << "pixel " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, OverviewOfEncoding, testing::ValuesIn(encodings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Overview, AShortFileIsDecodedWhole) {
    TemporaryFolder folder;
    const auto file = folder / "short.mp3";
    makeAudio(file, spansFor(1), encodings[0].codec, 3);
    const Audio::Peaks overview = Audio::overviewPeaks(file.string(), 100);
    EXPECT_TRUE(overview.exact);
    EXPECT_EQ(overview.data, Audio::exactPeaks(file.string(), overview.samplesPerPixel, 1).data);
}

TEST(Peaks, NoWidthHoldsMoreThanEightMegabytes) {
    TemporaryFolder folder;
    const auto file = folder / "tone.m4a";
    makeAudio(file, spansFor(1), encodings[2].codec, 60);
    const Audio::Peaks peaks = Audio::exactPeaks(file.string(), 1, 2);
    EXPECT_LE(peaks.data.size() * sizeof(std::int16_t), 8u << 20);
    EXPECT_GT(peaks.samplesPerPixel, 1);
}
