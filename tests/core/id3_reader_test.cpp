/*
 * Checks ID3::read on whole files built in memory, and the steps below it: measuring the chained
 * tags, walking frames, undoing unsynchronisation and falling back to the trailer. The region
 * covers the leading tags together, while fields come only from the first one. Length and chapters
 * meet at the end of a read, as the duration closes the last chapter. A final test feeds cut and
 * damaged files through the same path to show that no input makes it fail.
 */
#include "id3/id3.h"
#include "id3/mpeg_duration.h"
#include "id3_builder.h"

#include <gtest/gtest.h>
#include <random>

using namespace vellumark;
using namespace vellumark::test::id3;

namespace {

// Stands in for audio: no tag reader may take these bytes for a tag or a trailer.
const Bytes audio(300, 0x55);

// Version 2.2 ids have three letters, so the title frame needs another name there.
Bytes title(int major, std::string_view value) {
    return frame(major, major == 2 ? "TT2" : "TIT2", textPayload(value));
}

// One file and what a read must report. A major of 0 with a region of 0 means that no tag was
// found at the front.
struct ReadCase {
    const char* name;
    Bytes file;
    int major;
    std::int64_t tagRegion;
    std::string title;
};

class ReadChain : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadChain, MeasuresTheRegionAndReadsTheFirstTag) {
    const ReadCase& c = GetParam();
    const TaggedFile file = ID3::read(c.file);
    // The format is mp3 even for an empty file; finding no tag is not an error.
    EXPECT_EQ(file.format, AudioFormat::mp3);
    ASSERT_TRUE(file.id3);
    EXPECT_FALSE(file.mp4);
    EXPECT_EQ(file.id3->major, c.major);
    EXPECT_EQ(file.id3->tagRegion, c.tagRegion);
    EXPECT_EQ(file.tags.title, c.title);
    EXPECT_FALSE(file.id3->hasV1);
}

// 46 bytes: a tag header of 10, a frame header of 10, one encoding byte, five letters and 20 of
// padding. The padding counts towards the region.
const Bytes v23 = tag(3, title(3, "Three"), {.padding = 20});
const Bytes v24 = tag(4, title(4, "Four"));

// The sums are spelled out where the layout matters. "FooterCounted" is a 10-byte header, a
// 15-byte frame, 4 of padding and a 10-byte footer, 39 in all. "SizePastTheEnd" lacks the last
// byte, so its header claims more than the file holds and the tag is refused whole.
INSTANTIATE_TEST_SUITE_P(
    Tags, ReadChain,
    testing::Values(
        ReadCase{"Empty", {}, 0, 0, ""},
        ReadCase{"ShorterThanAHeader", bytesOf("ID3\x03"), 0, 0, ""},
        ReadCase{"NoTag", audio, 0, 0, ""},
        ReadCase{"Version22", concat({tag(2, title(2, "Two")), audio}), 2, 10 + 6 + 4, "Two"},
        ReadCase{"Version23", concat({v23, audio}), 3, static_cast<std::int64_t>(v23.size()),
                 "Three"},
        ReadCase{"Version24", concat({v24, audio}), 4, static_cast<std::int64_t>(v24.size()),
                 "Four"},
        ReadCase{"Version5IsNoTag", concat({tag(5, title(4, "Five")), audio}), 0, 0, ""},
        ReadCase{"Version1IsNoTag", concat({tag(1, title(3, "One")), audio}), 0, 0, ""},
        ReadCase{"SizePastTheEnd", Bytes(v23.begin(), v23.end() - 1), 0, 0, ""},
        ReadCase{"FooterCounted",
                 concat({tag(4, title(4, "Foot"), {.padding = 4, .footer = true}), audio}), 4,
                 10 + 15 + 4 + 10, "Foot"},
        ReadCase{"FooterFlagIgnoredBefore24",
                 concat({tag(3, title(3, "NoFoot"), {.flags = 0x10}), audio}), 3, 10 + 17,
                 "NoFoot"},
        ReadCase{"ChainReadsOnlyTheFirst", concat({v23, v24, audio}), 3,
                 static_cast<std::int64_t>(v23.size() + v24.size()), "Three"},
        ReadCase{"ChainStopsAtABrokenTag", concat({v24, tag(9, {}), audio}), 4,
                 static_cast<std::int64_t>(v24.size()), "Four"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(Read, TrailerIsNotedAndReadOnlyWithoutATag) {
    const Bytes trailer = v1Trailer("Trailer title");
    // With a tag in front the trailer is only noted; its title must not replace "Three".
    const TaggedFile both = ID3::read(concat({v23, audio, trailer}));
    EXPECT_TRUE(both.id3->hasV1);
    EXPECT_EQ(both.tags.title, "Three");

    const TaggedFile only = ID3::read(concat({audio, trailer}));
    EXPECT_TRUE(only.id3->hasV1);
    // No tag in front leaves the major at 0, yet writing needs a real version, and writeMajor()
    // gives 3.
    EXPECT_EQ(only.id3->major, 0);
    EXPECT_EQ(only.id3->writeMajor(), 3);
    EXPECT_EQ(only.tags.title, "Trailer title");

    // "TAG" in the last 128 bytes, but they overlap the tag region.
    Bytes tagged = tag(3, concat({frame(3, "PRIV", Bytes(200, 1))}));
    // The tag is 220 bytes long: two headers of 10 and a payload of 200. The last 128 bytes start
    // at 92, inside the tag, so this "TAG" is frame data and not a trailer.
    std::copy_n(bytesOf("TAG").begin(), 3, tagged.end() - 128);
    const TaggedFile overlapping = ID3::read(tagged);
    EXPECT_FALSE(overlapping.id3->hasV1);
}

TEST(Read, DurationFromLengthFrameElseFromTheAudio) {
    const Bytes withLength = concat({tag(3, frame(3, "TLEN", textPayload(" 3600000 "))), audio});
    EXPECT_EQ(ID3::read(withLength).duration, 3600000);

    const Bytes badLength = tag(3, frame(3, "TLEN", textPayload("an hour")));
    const Bytes file = concat({badLength, audio, v1Trailer()});
    // "an hour" does not parse, so the audio is measured. The range leaves out both the tag and
    // the 128-byte trailer, neither of which is audio.
    EXPECT_EQ(ID3::read(file).duration,
              MPEGDuration::estimate(file, badLength.size(), file.size() - 128));
}

TEST(Read, ChaptersAreNormalisedWithTheDuration) {
    // The chapters are out of order, the later one has no end, and the other ends at the 32-bit
    // maximum.
    const Bytes chapters = concat({frame(4, "CHAP", chapterPayload("b", 2000, 0)),
                                   frame(4, "CHAP", chapterPayload("a", 500, 0xFFFFFFFF))});
    const TaggedFile timed = ID3::read(
        concat({tag(4, concat({frame(4, "TLEN", textPayload("9000")), chapters})), audio}));
    // Normalising sorts by start, moves the first start from 500 to 0, cuts its end to the next
    // start, 2000, and ends the last chapter at the duration, 9000.
    EXPECT_EQ(timed.tags.chapters, (Chapters{{0, 2000, ""}, {2000, 9000, ""}}));

    // No length frame and no audio frames: the last chapter ends where it starts.
    const TaggedFile untimed = ID3::read(concat({tag(4, chapters), audio}));
    EXPECT_FALSE(untimed.duration);
    EXPECT_EQ(untimed.tags.chapters, (Chapters{{0, 2000, ""}, {2000, 2000, ""}}));
}

TEST(Read, UnsynchronisedTagIsRestoredBeforeTheWalk) {
    // PRIV holding FF E0, stored as FF 00 E0 in a version 2.3 tag with the flag.
    Bytes stored = frame(3, "PRIV", {0xFF, 0xE0});
    // The frame header still says two bytes while three are stored. Walking before the zero is
    // removed would give FF 00 and lose E0.
    stored.insert(stored.end() - 1, 0x00);
    const TaggedFile v3 = ID3::read(concat({tag(3, stored, {.flags = 0x80}), audio}));
    ASSERT_EQ(v3.id3->rawFrames.size(), 1u);
    EXPECT_EQ(v3.id3->rawFrames[0].payload, (Bytes{0xFF, 0xE0}));

    // Version 2.4 ignores the tag-level flag: the frame is walked as stored.
    const Bytes asStored = frame(4, "PRIV", {0xFF, 0x00, 0xE0});
    const TaggedFile v4 = ID3::read(concat({tag(4, asStored, {.flags = 0x80}), audio}));
    ASSERT_EQ(v4.id3->rawFrames.size(), 1u);
    // The stored size is 3 and the frame's own flags are clear, so the zero is real data.
    EXPECT_EQ(v4.id3->rawFrames[0].payload, (Bytes{0xFF, 0x00, 0xE0}));
}

TEST(ParseFrames, ExtendedHeaders) {
    const Bytes frames = title(3, "T");
    // The size of 6 does not count its own four bytes in version 2.3, so 10 bytes are skipped.
    const Bytes v3Ext = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ID3::parseFrames(concat({v3Ext, frames}), 3, 0x40).size(), 1u);
    // In version 2.4 the size counts itself, so the same 6 skips only six bytes.
    const Bytes v4Ext = {0, 0, 0, 6, 1, 0};
    EXPECT_EQ(ID3::parseFrames(concat({v4Ext, frame(4, "TIT2", textPayload("T"))}), 4, 0x40).size(),
              1u);
    // Longer than the body: no frames.
    EXPECT_TRUE(ID3::parseFrames(concat({Bytes{0, 0, 1, 0}, frames}), 3, 0x40).empty());
    // Adding four to this size in 32 bits would wrap to 3, which seems to fit the four-byte body.
    // The sum must not be trusted in that width.
    EXPECT_TRUE(ID3::parseFrames(Bytes{0xFF, 0xFF, 0xFF, 0xFF}, 3, 0x40).empty());
    // Version 2.2 has no extended header: the flag bit means something else there.
    EXPECT_EQ(ID3::parseFrames(title(2, "T"), 2, 0x40).size(), 1u);
}

TEST(ParseFrames, WalkEndsAtPaddingGarbageOrOverrun) {
    const Bytes two = concat({title(3, "A"), frame(3, "TPE1", textPayload("B"))});
    EXPECT_EQ(ID3::parseFrames(concat({two, Bytes(50, 0)}), 3, 0).size(), 2u);
    // The lower-case letter makes "TiT2" no frame id. The walk stops there and does not look for
    // the valid frames behind it.
    EXPECT_EQ(ID3::parseFrames(concat({two, frame(3, "TiT2", textPayload("x")), two}), 3, 0).size(),
              2u);
    // A frame running past the body is dropped with everything after it.
    Bytes overrun = concat({two, frame(3, "TALB", textPayload("C"))});
    // Removes the last payload byte, so the third frame's size runs one byte past the body.
    overrun.pop_back();
    EXPECT_EQ(ID3::parseFrames(overrun, 3, 0).size(), 2u);
    // Fewer bytes than a header remain: the walk ends.
    EXPECT_EQ(ID3::parseFrames(concat({two, bytesOf("TALB")}), 3, 0).size(), 2u);

    // An empty payload is legal and must not be taken for padding: the two frames after it are
    // still found.
    const auto frames = ID3::parseFrames(concat({frame(3, "PCST", {}), two}), 3, 0);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].id, "PCST");
    EXPECT_TRUE(frames[0].payload.empty());
    EXPECT_EQ(frames[0].flags, (Bytes{0, 0}));
    EXPECT_TRUE(ID3::parseFrames(title(2, "x"), 2, 0)[0].flags.empty());
}

TEST(ParseFrames, Version24PlainSizeRecovery) {
    // The filler is lower case so that no position inside it passes for a frame id.
    Bytes payload(200, 'x');
    payload[0] = 0;
    const Bytes next = frame(4, "TPE1", textPayload("B"));
    // 00 00 00 C8 read syncsafe is 72; byte 72 of the payload is neither padding nor an id.
    const auto plain =
        ID3::parseFrames(concat({frame(4, "PRIV", payload, {.plainSize = true}), next}), 4, 0);
    ASSERT_EQ(plain.size(), 2u);
    // The plain size of 200 is chosen because it lands on the TPE1 header, while 72 lands inside
    // the filler.
    EXPECT_EQ(plain[0].payload.size(), 200u);
    EXPECT_EQ(plain[1].id, "TPE1");

    // Had byte 72 been zero, the syncsafe reading would have landed on padding.
    payload[72] = 0;
    const auto syncsafe =
        ID3::parseFrames(concat({frame(4, "PRIV", payload, {.plainSize = true}), next}), 4, 0);
    // The syncsafe size is tried first and now fits, so the plain one is not used. The walk then
    // stops at the zero byte and TPE1 is not reached.
    ASSERT_EQ(syncsafe.size(), 1u);
    EXPECT_EQ(syncsafe[0].payload.size(), 72u);

    // Neither reading lands: the syncsafe one is used.
    payload[72] = 'x';
    const auto neither = ID3::parseFrames(
        concat({frame(4, "PRIV", payload, {.plainSize = true}), bytesOf("junk!")}), 4, 0);
    ASSERT_EQ(neither.size(), 1u);
    EXPECT_EQ(neither[0].payload.size(), 72u);
}

TEST(LandsOnFrame, PaddingIdOrEnd) {
    // Offsets: "xx" at 0, the id at 2, the zero at 6, "ab12" at 7 and "AB" at 11, with the end at
    // 13.
    const Bytes bytes = concat({bytesOf("xxTIT2"), {0}, bytesOf("ab12"), bytesOf("AB")});
    EXPECT_TRUE(ID3::landsOnFrame(bytes, 2));                 // id
    EXPECT_TRUE(ID3::landsOnFrame(bytes, 6));                 // padding
    EXPECT_FALSE(ID3::landsOnFrame(bytes, 7));                // lower case
    EXPECT_TRUE(ID3::landsOnFrame(bytes, bytes.size()));      // end
    EXPECT_FALSE(ID3::landsOnFrame(bytes, bytes.size() - 2)); // "AB": fewer than 4 bytes
    EXPECT_FALSE(ID3::landsOnFrame(bytes, bytes.size() + 1));
}

TEST(Deunsync, DropsTheZeroAfterEachFF) {
    EXPECT_EQ(ID3::deunsync(Bytes{0xFF, 0x00, 0xE0}), (Bytes{0xFF, 0xE0}));
    // Only one zero goes with each FF; the second was in the original data and has to stay.
    EXPECT_EQ(ID3::deunsync(Bytes{0xFF, 0x00, 0x00}), (Bytes{0xFF, 0x00}));
    EXPECT_EQ(ID3::deunsync(Bytes{0xFF, 0x00, 0xFF, 0x00}), (Bytes{0xFF, 0xFF}));
    // An FF as the last byte has nothing after it to inspect and is copied as it is.
    EXPECT_EQ(ID3::deunsync(Bytes{0x00, 0xFF}), (Bytes{0x00, 0xFF}));
    EXPECT_EQ(ID3::deunsync(Bytes{}), Bytes{});
}

// Every prefix and many corruptions of a tag that uses every feature must read without
// touching memory outside the buffer (the sanitizer build checks that) and without failing.
TEST(Read, SurvivesTruncationAndCorruption) {
    const Bytes frames = concat({
        frame(4, "TIT2", textPayload("T", 3)),
        frame(4, "COMM", langPayload("", "c")),
        frame(4, "APIC", picturePayload("image/png", 3, Bytes(40, 0x89))),
        frame(4, "CHAP", chapterPayload("c1", 0, 10, frame(4, "TIT2", textPayload("x")))),
        frame(4, "CTOC", tocPayload("t", 3, {"c1"})),
        frame(4, "TXXX", concat({{0, 0, 0, 3}, textPayload("ab")}), {.format = 0x43}),
        frame(4, "WXXX", userURLPayload("", "u")),
        frame(4, "TLEN", textPayload("1")),
    });
    const Bytes tagBytes = tag(4, frames, {.padding = 8, .footer = true});
    const Bytes file = concat({tagBytes, audio, v1Trailer()});
    // Starts at length 0 and includes the full size, so a cut falls once at each possible
    // position.
    for (std::size_t size = 0; size <= file.size(); ++size) ID3::read(ByteView(file).first(size));

    // The fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Leaves out the 10-byte footer. Damage lands from byte 10 up to here, so the tag header stays
    // intact and the reader gets as far as the frames.
    const std::size_t bodyEnd = tagBytes.size() - 10;
    for (int round = 0; round < 2000; ++round) {
        Bytes damaged = file;
        for (int hit = 0; hit < 4; ++hit)
            damaged[10 + random() % (bodyEnd - 10)] = static_cast<std::uint8_t>(random());
        ID3::read(damaged);
        const ByteView body = ByteView(damaged).subspan(10, bodyEnd - 10);
        // read() sees this tag only as version 2.4, so the same damaged body is also parsed
        // directly under each version. The flags 0xC0 ask for unsynchronisation and an extended
        // header at once. Nothing is compared: coming back without a crash or an exception is the
        // result.
        for (int major = 2; major <= 4; ++major) {
            std::vector<RawFrame> raw;
            Tags tags;
            ID3::interpret(ID3::parseFrames(body, major, 0xC0), major, tags, raw);
        }
    }
}

} // namespace
