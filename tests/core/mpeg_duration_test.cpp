/*
 * Tests two steps of turning MPEG audio into a length: decoding the four header bytes of a frame,
 * and estimating milliseconds for the bytes between two offsets. The estimate comes from a frame
 * count stored in a Xing, Info or VBRI header when there is one, else from the byte count and the
 * first frame's bit rate. Inputs are mostly built in memory: headers are stamped at a fixed
 * spacing into zeroed bytes, then single bytes are patched before the estimate runs. The last test
 * uses sample files and the durations stored beside them.
 */
#include "id3/mpeg_duration.h"
#include "test_support.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

using namespace vellumark;
using vellumark::test::bytesOf;

namespace {

// MPEG-1 layer 3, 128 kbit/s, 44100 Hz, stereo: 417 bytes per frame.
constexpr std::uint8_t cbr128[] = {0xFF, 0xFB, 0x90, 0x00};
// 144 × 128000 ÷ 44100 = 417.96, cut to 417 because the padding bit is clear.
constexpr std::size_t cbr128Length = 417;

// Overwrites bytes in place and does not grow the buffer, so `at` plus the length must fit inside
// `data`.
void put(Bytes& data, std::size_t at, ByteView bytes) {
    std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
}

// Writes the value high byte first, the order in which Xing and VBRI headers store their counts.
void put32(Bytes& data, std::size_t at, std::uint32_t value) {
    put(data, at,
        Bytes{static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
              static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
}

// `size` bytes of back-to-back frames, each the header followed by zero bytes.
Bytes frames(ByteView header, std::size_t frameLength, std::size_t size) {
    Bytes out(size, 0);
    // A header is written only where all of it fits, so the last frame may be cut short. With
    // 1,000,000 bytes and length 417, the last header sits at 999,966 with 34 bytes left.
    // `frameLength` must not be zero, or the loop would not end.
    for (std::size_t at = 0; at + header.size() <= size; at += frameLength) put(out, at, header);
    return out;
}

// The prefix is zeros, so no 0xFF in it can pass for the start of a frame.
Bytes withPrefix(std::size_t prefix, const Bytes& audio) {
    Bytes out(prefix, 0);
    out.insert(out.end(), audio.begin(), audio.end());
    return out;
}

} // namespace

TEST(MPEGHeader, DecodesEveryVersionAndLayer) {
    struct Case {
        std::uint8_t b1, b2, b3;
        int version, layer, bitrate, sampleRate, padding;
        bool mono;
    };
    // Byte 1 holds version, layer and protection bit; byte 2 holds bit-rate index, sample-rate
    // index and padding bit; the top two bits of byte 3 hold the channel mode. So 0x92 is index 9
    // (128 kbit/s in MPEG-1 layer 3), rate index 0 (44100 Hz) and padding 1, and 0xC0 is mono.
    // Joint stereo (0x40) and dual channel (0x80) are not mono. Version 25 stands for MPEG-2.5.
    const Case cases[] = {
        {0xFB, 0x90, 0x00, 1, 3, 128, 44100, 0, false},
        {0xFA, 0x92, 0xC0, 1, 3, 128, 44100, 1, true}, // protection bit ignored
        {0xFB, 0xE8, 0x40, 1, 3, 320, 32000, 0, false},
        {0xFD, 0xE4, 0x80, 1, 2, 384, 48000, 0, false},
        {0xFD, 0x10, 0x00, 1, 2, 32, 44100, 0, false},
        {0xFF, 0xE8, 0x00, 1, 1, 448, 32000, 0, false},
        {0xFF, 0x90, 0x00, 1, 1, 288, 44100, 0, false},
        {0xF7, 0xE0, 0x00, 2, 1, 256, 22050, 0, false},
        {0xF7, 0x50, 0x00, 2, 1, 80, 22050, 0, false},
        {0xF5, 0x50, 0x00, 2, 2, 40, 22050, 0, false},
        {0xF3, 0xE4, 0xC0, 2, 3, 160, 24000, 0, true},
        {0xF3, 0x18, 0x00, 2, 3, 8, 16000, 0, false},
        {0xE3, 0x18, 0xC0, 25, 3, 8, 8000, 0, true},
        {0xE3, 0x90, 0x00, 25, 3, 80, 11025, 0, false},
        {0xE5, 0x96, 0x00, 25, 2, 80, 12000, 1, false},
        {0xE7, 0x94, 0x00, 25, 1, 144, 12000, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.b1) << ' ' << int(c.b2));
        const Bytes bytes = {0xFF, c.b1, c.b2, c.b3};
        auto header = MPEGDuration::Header::at(bytes, 0);
        // Must be an ASSERT: the lines below dereference the header.
        ASSERT_TRUE(header);
        EXPECT_EQ(header->version, c.version);
        EXPECT_EQ(header->layer, c.layer);
        EXPECT_EQ(header->bitrate, c.bitrate);
        EXPECT_EQ(header->sampleRate, c.sampleRate);
        EXPECT_EQ(header->padding, c.padding);
        EXPECT_EQ(header->mono, c.mono);
    }
}

TEST(MPEGHeader, RejectsReservedAndUnusableFields) {
    // Each four-byte row spoils one field of the valid header FF FB 90 00, so a row can fail for
    // one reason only.
    const Bytes rejected[] = {
        {0xFF, 0xEB, 0x90, 0x00}, // reserved version
        {0xFF, 0xF9, 0x90, 0x00}, // reserved layer
        {0xFF, 0xFB, 0x00, 0x00}, // free format
        {0xFF, 0xFB, 0xF0, 0x00}, // bit-rate index 15
        {0xFF, 0xFB, 0x9C, 0x00}, // sample-rate index 3
        {0xFF, 0xFB, 0x90},       // too short
    };
    for (const Bytes& bytes : rejected) EXPECT_FALSE(MPEGDuration::Header::at(bytes, 0));
    // The sync byte itself is not checked; only four bytes must remain.
    const Bytes unsynced = {0x00, 0x00, 0xFB, 0x90, 0x00};
    EXPECT_TRUE(MPEGDuration::Header::at(unsynced, 1));
    // From offset 2 just three bytes remain. Offset 100 lies past the end, where an unsigned size
    // minus offset would wrap to a huge number.
    EXPECT_FALSE(MPEGDuration::Header::at(unsynced, 2));
    EXPECT_FALSE(MPEGDuration::Header::at(unsynced, 100));
}

TEST(MPEGDuration, ConstantBitRateUsesBytesFromFirstFrame) {
    struct Case {
        std::size_t audio;
        std::int64_t milliseconds;
    };
    // 1,000,008 bytes give 62500.5 ms: halves round away from zero.
    for (Case c : {Case{1'000'000, 62500}, Case{1'000'007, 62500}, Case{1'000'008, 62501}}) {
        const Bytes file = withPrefix(100, frames(cbr128, cbr128Length, c.audio));
        // One kbit/s is one bit per millisecond, so the length is bytes × 8 ÷ 128. 1,000,007 bytes
        // give 62500.44, which rounds down.
        EXPECT_EQ(MPEGDuration::estimate(file, 100, file.size()), c.milliseconds) << c.audio;
    }
    // Bytes before the first frame do not count; bytes after `to` are ignored.
    Bytes file = withPrefix(100, frames(cbr128, cbr128Length, 1'000'000));
    file.resize(file.size() + 128, 'T');
    // Counting the 128 trailing bytes would give 62508, and counting the 100 leading ones would
    // add about 6 ms.
    EXPECT_EQ(MPEGDuration::estimate(file, 0, file.size() - 128), 62500);
}

TEST(MPEGDuration, VBRHeaderFrameCount) {
    // In a stereo MPEG-1 frame the Xing header follows 4 header bytes and 32 bytes of side
    // information, at 36. Its four flag bytes end at 43, where bit 0 says that a frame count
    // follows at 44.
    const auto stereoFrame = [](std::string_view id, std::uint8_t flags) {
        Bytes audio = frames(cbr128, cbr128Length, 20 * cbr128Length);
        put(audio, 36, bytesOf(id));
        audio[43] = flags;
        put32(audio, 44, 1000);
        return audio;
    };
    // 8340 bytes × 8 ÷ 128 = 521.25, so 521 ms: the constant-rate answer expected when the frame
    // count cannot be used.
    const std::int64_t cbr = std::llround(20.0 * cbr128Length * 8 / 128);
    struct Case {
        std::string_view id;
        std::uint8_t flags;
        std::int64_t milliseconds;
    };
    const Case cases[] = {
        {"Xing", 0x0F, 26122}, // 1000 × 1152 ÷ 44100 s
        {"Info", 0x01, 26122},
        {"Xing", 0x0E, cbr}, // no frame-count flag
        {"Xinf", 0x0F, cbr},
    };
    for (const Case& c : cases) {
        const Bytes audio = stereoFrame(c.id, c.flags);
        EXPECT_EQ(MPEGDuration::estimate(audio, 0, audio.size()), c.milliseconds) << c.id;
    }

    // A mono MPEG-1 frame has its Xing header at 21, leaving room for a VBRI header at 36.
    const std::uint8_t monoHeader[] = {0xFF, 0xFB, 0x90, 0xC0};
    Bytes mono = frames(monoHeader, cbr128Length, 20 * cbr128Length);
    put(mono, 21, bytesOf("Xing"));
    // Bit 0 is clear, so the Xing header offers no count and the VBRI one is used, with its count
    // 14 bytes in, at 50. The Xing count at 29 to 32 ends before the VBRI header begins.
    mono[28] = 0x06;
    put32(mono, 29, 5);
    put(mono, 36, bytesOf("VBRI"));
    put32(mono, 50, 2000);
    EXPECT_EQ(MPEGDuration::estimate(mono, 0, mono.size()), 52245); // 2000 × 1152 ÷ 44100 s
    // With bit 0 set the Xing count wins over VBRI: 5 × 1152 ÷ 44100 s = 130.6 ms.
    mono[28] = 0x07;
    EXPECT_EQ(MPEGDuration::estimate(mono, 0, mono.size()), 131);
}

TEST(MPEGDuration, VBRHeaderMustLieBeforeTheEnd) {
    Bytes audio(300, 0);
    put(audio, 0, cbr128);
    put(audio, 36, bytesOf("Xing"));
    audio[43] = 0x01;
    put32(audio, 44, 1000);
    const auto header = MPEGDuration::Header::at(audio, 0);
    ASSERT_TRUE(header);
    // The count fills bytes 44 to 47, so an end of 48 just holds it and 47 cuts off its last byte.
    EXPECT_EQ(header->vbrFrameCount(audio, 0, 48), 1000u);
    EXPECT_FALSE(header->vbrFrameCount(audio, 0, 47));
    // The end offset is clamped to the buffer.
    EXPECT_FALSE(header->vbrFrameCount(ByteView(audio).first(47), 0, 1000));
    // A single short frame is accepted on its own; its cut-off Xing count is not used.
    EXPECT_EQ(MPEGDuration::estimate(audio, 0, 47), 3); // 47 × 8 ÷ 128 = 2.94
}

TEST(MPEGDuration, FrameAcceptedOnlyWhenNextFrameConfirmsIt) {
    // A sync pattern in junk whose computed next frame does not start with a sync is skipped.
    Bytes file(500, 0x11);
    // This header's next frame would start at 427, which holds 0x11. Were it accepted, the 4660
    // bytes from offset 10 would give 291 ms instead of the 261 ms of the real audio.
    put(file, 10, cbr128);
    const Bytes audio = frames(cbr128, cbr128Length, 10 * cbr128Length);
    file.insert(file.end(), audio.begin(), audio.end());
    EXPECT_EQ(MPEGDuration::estimate(file, 0, file.size()), std::llround(audio.size() / 16.0));

    // A frame with no sync after it counts only when no further frame fits before the end.
    struct Case {
        std::size_t size;
        bool found;
    };
    // The next frame would start at 417. Size 418 leaves one byte there, too few for a sync, so
    // the frame stands alone. Size 419 leaves two bytes, which are zero and refute it.
    for (Case c : {Case{cbr128Length + 1, true}, Case{cbr128Length + 2, false}, Case{300, true}}) {
        Bytes single(c.size, 0);
        put(single, 0, cbr128);
        EXPECT_EQ(MPEGDuration::estimate(single, 0, single.size()).has_value(), c.found) << c.size;
    }
}

TEST(MPEGDuration, ScansOnlySixtyFourKiBForTheFirstFrame) {
    const Bytes audio = frames(cbr128, cbr128Length, 100 * cbr128Length);
    struct Case {
        std::size_t padding;
        bool found;
    };
    for (Case c : {Case{65535, true}, Case{65536, false}, Case{70 * 1024, false}}) {
        // The limit counts from the `from` offset of 50, not from the start of the file: a frame
        // 65535 bytes on is the last one found.
        const Bytes file = withPrefix(50 + c.padding, audio);
        EXPECT_EQ(MPEGDuration::estimate(file, 50, file.size()).has_value(), c.found) << c.padding;
    }
}

TEST(MPEGDuration, NoFrameMeansAbsent) {
    // The frames are evenly spaced, but bit-rate index 0 gives no frame length to work with, so
    // each header is refused.
    const Bytes freeFormat = frames(Bytes{0xFF, 0xFB, 0x00, 0x00}, cbr128Length, 10'000);
    EXPECT_FALSE(MPEGDuration::estimate(freeFormat, 0, freeFormat.size()));

    const Bytes audio = frames(cbr128, cbr128Length, 10 * cbr128Length);
    // Four bytes hold a whole header and still give no estimate; the last line of this test shows
    // that five are enough.
    EXPECT_FALSE(MPEGDuration::estimate(audio, 0, 4));
    EXPECT_FALSE(MPEGDuration::estimate(audio, 100, 100));
    // A start past the end must give nothing, not a wrapped unsigned length.
    EXPECT_FALSE(MPEGDuration::estimate(audio, 200, 100));
    EXPECT_FALSE(MPEGDuration::estimate(Bytes{}, 0, 0));
    EXPECT_TRUE(MPEGDuration::estimate(audio, 0, 5));
}

TEST(MPEGDuration, MPEG25LowSampleRateLayer3) {
    // 8 kbit/s at 8000 Hz: 72 × 8000 ÷ 8000 = 72 bytes per frame, 576 samples per frame.
    const std::uint8_t header[] = {0xFF, 0xE3, 0x18, 0xC0};
    Bytes pair(172, 0);
    put(pair, 0, header);
    put(pair, 72, header);
    // Shows that the frame length is 72. With the 144 of MPEG-1 in the formula, the next frame
    // would be sought at 144, where there are zeros; the second frame would then be taken instead
    // and give 100 ms.
    EXPECT_EQ(MPEGDuration::estimate(pair, 0, pair.size()), 172); // the first frame is accepted

    Bytes vbr = frames(header, 72, 72 * 50);
    put(vbr, 4 + 9, bytesOf("Xing")); // mono MPEG-2.5 side information is 9 bytes
    // The Xing header starts at 13, so its flags end at 20 and its count starts at 21. Without the
    // count, the 3600 bytes at 8 kbit/s would give 3600 ms.
    vbr[20] = 0x01;
    put32(vbr, 21, 1000);
    EXPECT_EQ(MPEGDuration::estimate(vbr, 0, vbr.size()), 72000); // 1000 × 576 ÷ 8000 s
}

TEST(MPEGDuration, NeverReadsOutsideTheBuffer) {
    Bytes audio = frames(cbr128, cbr128Length, 3 * cbr128Length);
    put(audio, 36, bytesOf("Xing"));
    audio[43] = 0x01;
    put32(audio, 44, 1000);
    // These sizes cut the data inside the frame header, the Xing name, its flags and its count,
    // which ends at 48.
    for (std::size_t size = 0; size <= 60; ++size) {
        const Bytes cut(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(size));
        // Copy into an exactly sized heap buffer so that the sanitizer sees any overrun.
        auto exact = std::make_unique<std::uint8_t[]>(size + 1);
        std::copy(cut.begin(), cut.end(), exact.get());
        const ByteView view(exact.get(), size);
        (void)MPEGDuration::estimate(view, 0, size);
        (void)MPEGDuration::estimate(view, 0, size + 1000);
    }
    EXPECT_EQ(MPEGDuration::estimate(audio, 0, audio.size() + 1000),
              MPEGDuration::estimate(audio, 0, audio.size()));
}

TEST(MPEGDuration, SampleFilesWithoutLengthFrame) {
    for (const char* name : {"mp3-ffmpeg-chapters", "mp3-ffmpeg-cover", "mp3-ffmpeg-v23-basic",
                             "mp3-ffmpeg-v24-utf8", "mp3-eyed3-v24", "mp3-kid3"}) {
        SCOPED_TRACE(name);
        const Bytes file = test::fixture(std::string(name) + ".mp3");
        std::ifstream in(test::fixturePath(std::string("expected/") + name + ".json"));
        const auto expected = nlohmann::json::parse(in);
        const std::size_t from = expected["id3"]["tagRegion"].get<std::size_t>();
        // The expected JSON gives where the audio starts and whether a 128-byte ID3v1 trailer,
        // which is not audio, ends the file.
        const std::size_t to = file.size() - (expected["id3"]["hadV1"].get<bool>() ? 128 : 0);
        EXPECT_EQ(MPEGDuration::estimate(file, from, to), expected["duration"].get<std::int64_t>());
    }
}
