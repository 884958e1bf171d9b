// Files that once came back different after being written and read again. Each test writes
// the record of a small file and reads the result: the record must survive as the format
// stores it.
#include "id3/id3.h"
#include "id3_builder.h"
#include "mp4/mp4.h"
#include "mp4_builder.h"
#include "tagged_file/tagged_file.h"

#include <gtest/gtest.h>

using namespace vellumark;
using namespace vellumark::test;

namespace {

// The record after a rewrite save, and after an in-place one when the format has it.
std::vector<TaggedFile> savedAndRead(const Bytes& original, std::string_view name) {
    const TaggedFile file = TaggedFile::read(original, name);
    std::vector<TaggedFile> results{TaggedFile::read(file.write(original), name)};
    if (file.format == AudioFormat::mp3)
        if (auto patch = ID3::inPlacePatch(file, original)) {
            Bytes patched = original;
            std::copy(patch->head.begin(), patch->head.end(), patched.begin());
            results.push_back(TaggedFile::read(patched, name));
        }
    return results;
}

} // namespace

TEST(RoundTrip, PictureMediaTypeIsReadAsItIsWritten) {
    namespace b = vellumark::test::id3;
    // The media type is written as UTF-8; reading it one byte per character turned "é" into
    // "Ã©" and grew it on every save.
    const std::string mime = "image/p\x18\xC3\xA9";
    const Bytes file =
        concat({b::tag(3, b::frame(3, "APIC", b::picturePayload(mime, 3, {0x89, 'P', 'N', 'G'})),
                       {.padding = 64}),
                Bytes(64, 0)});
    const TaggedFile read = TaggedFile::read(file, "cover.mp3");
    ASSERT_TRUE(read.tags.artwork);
    EXPECT_EQ(read.tags.artwork->mime, mime);
    for (const TaggedFile& saved : savedAndRead(file, "cover.mp3"))
        EXPECT_EQ(saved.tags.artwork, read.tags.artwork);
}
