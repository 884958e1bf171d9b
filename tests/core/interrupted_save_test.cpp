// What an in-place save leaves when it stops part-way through writing the tag region.
#include "id3/id3.h"
#include "id3_builder.h"
#include "tagged_file/tagged_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace vellumark;
using namespace vellumark::test::id3;

namespace {

// MPEG-1 Layer III frames (128 kbit/s, 44.1 kHz, 417 bytes each) with silent payloads.
Bytes mpegFrames(int count) {
    Bytes frame(417, 0);
    frame[0] = 0xFF;
    frame[1] = 0xFB;
    frame[2] = 0x90;
    frame[3] = 0x64;
    Bytes out;
    for (int i = 0; i < count; ++i) out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

} // namespace

// The head is one write of the whole region, but the kernel may stop it between pages, and a
// power cut may keep any subset of sectors. Any prefix of the new head over the old one must
// still read, with the audio where it was.
TEST(InterruptedInPlaceSave, AHeadTornAtAnyByteStillReadsWithTheAudioInPlace) {
    Bytes cover(1500);
    for (std::size_t i = 0; i < cover.size(); ++i) cover[i] = static_cast<std::uint8_t>(i * 7);
    cover[0] = 0xFF, cover[1] = 0xD8, cover[2] = 0xFF;
    const Bytes frames = concat({frame(3, "TIT2", textPayload("Old title")),
                                 frame(3, "TPE1", textPayload("Old artist")),
                                 frame(3, "COMM", langPayload("", "An old comment")),
                                 frame(3, "APIC", picturePayload("image/jpeg", 3, cover)),
                                 frame(3, "TALB", textPayload("Old album"))});
    const Bytes original =
        concat({tag(3, frames, {.padding = 500}), mpegFrames(40), v1Trailer("Old title")});
    const TaggedFile before = TaggedFile::read(original, "ep.mp3");
    ASSERT_TRUE(before.id3);
    const std::size_t region = before.id3->tagRegion;

    // A longer title shifts every later frame, so a torn head splits frames at odd places.
    TaggedFile after = before;
    after.tags.title = "A much longer new title for this episode";
    after.tags.artist = "New artist";
    const auto patch = ID3::inPlacePatch(after, original);
    ASSERT_TRUE(patch);
    ASSERT_EQ(patch->head.size(), region);

    for (std::size_t tear = 0; tear <= region; ++tear) {
        Bytes torn = original;
        std::copy(patch->head.begin(), patch->head.begin() + static_cast<std::ptrdiff_t>(tear),
                  torn.begin());
        try {
            const TaggedFile read = TaggedFile::read(torn, "ep.mp3");
            ASSERT_TRUE(read.id3) << tear;
            EXPECT_EQ(read.id3->tagRegion, region) << tear;
            EXPECT_EQ(read.duration, before.duration) << tear;
            EXPECT_TRUE(read.id3->hasV1) << tear;
        } catch (const std::exception& error) {
            FAIL() << "torn at " << tear << ": " << error.what();
        }
    }
}
