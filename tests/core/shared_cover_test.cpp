// A read for one look lets the cover point into the bytes it was read from; every other read
// copies it.
#include "base/shared_bytes.h"
#include "id3/id3.h"
#include "id3_builder.h"
#include "io/cover_pool.h"
#include "io/file_bytes.h"
#include "mp4/mp4.h"
#include "mp4_builder.h"
#include "tagged_file/tagged_file.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace vellumark {
namespace {

const Bytes cover = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5, 6, 7, 8};

bool liesIn(ByteView part, ByteView whole) {
    return !part.empty() && part.data() >= whole.data() &&
           part.data() + part.size() <= whole.data() + whole.size();
}

Bytes mp3(std::uint8_t tagFlags = 0) {
    using namespace test::id3;
    return concat(
        {tag(3, frame(3, "APIC", picturePayload("image/jpeg", 3, cover)), {.flags = tagFlags}),
         Bytes(64, 0)});
}

Bytes m4a() {
    using namespace test::mp4;
    return file(movie({mvhd(1000, 5000), metadata({item("covr", 13, cover)})}));
}

TEST(SharedBytes, ShareOrCopySharesOnlyWhatItsOwnerKeepsAlive) {
    auto buffer = std::make_shared<const Bytes>(Bytes{1, 2, 3, 4});
    const ByteView whole = *buffer;
    const Bytes elsewhere = {2, 3};

    const SharedBytes inside = shareOrCopy(buffer, whole, whole.subspan(1, 2));
    EXPECT_EQ(inside.data(), whole.data() + 1);
    EXPECT_EQ(inside.owner(), buffer);

    const SharedBytes unowned = shareOrCopy(nullptr, whole, whole.subspan(1, 2));
    const SharedBytes outside = shareOrCopy(buffer, whole, elsewhere);
    for (const SharedBytes& copy : {unowned, outside}) {
        EXPECT_FALSE(liesIn(copy, whole));
        EXPECT_FALSE(liesIn(copy, elsewhere));
        EXPECT_EQ(copy, inside); // equality compares bytes
    }
}

TEST(SharedBytes, CopiesSmallAndLargeAlike) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{300'000}}) {
        Bytes bytes(size);
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
        const SharedBytes copy = copyOf(bytes);
        EXPECT_EQ(test::copyOf(copy), bytes) << size;
        EXPECT_FALSE(liesIn(copy, bytes)) << size;
    }
}

TEST(SharedBytes, ACoverPointsIntoTheFileOnlyWhenTheReadMayKeepIt) {
    for (const Bytes& bytes : {mp3(), m4a()}) {
        auto owner = std::make_shared<const Bytes>(bytes);
        const TaggedFile borrowed = TaggedFile::read(*owner, "a", owner);
        const TaggedFile copied = TaggedFile::read(*owner, "a");
        ASSERT_TRUE(borrowed.tags.artwork && copied.tags.artwork);
        EXPECT_TRUE(liesIn(borrowed.tags.artwork->bytes(), *owner));
        EXPECT_FALSE(liesIn(copied.tags.artwork->bytes(), *owner));
        EXPECT_EQ(borrowed, copied);

        // The record keeps the bytes alive after the reader let go of them.
        const Artwork artwork = *borrowed.tags.artwork;
        owner.reset();
        EXPECT_EQ(test::copyOf(artwork.bytes()), cover);
    }
}

TEST(SharedBytes, AnUnsynchronisedTagCopiesTheCoverOutOfItsScratchBuffer) {
    // 0x80: the tag body went through unsynchronisation, undone in a buffer of the read's own.
    auto owner = std::make_shared<const Bytes>(mp3(0x80));
    const TaggedFile read = TaggedFile::read(*owner, "a.mp3", owner);
    ASSERT_TRUE(read.tags.artwork);
    EXPECT_FALSE(liesIn(read.tags.artwork->bytes(), *owner));
    EXPECT_EQ(test::copyOf(read.tags.artwork->bytes()), cover);
}

TEST(SharedBytes, EveryWayOfOpeningReadsTheSameRecord) {
    const test::TemporaryFolder folder;
    CoverPool covers;
    for (const auto& [name, bytes] : {std::pair{"a.mp3", mp3()}, std::pair{"b.m4a", m4a()}}) {
        const auto path = folder.path() / name;
        test::writeFile(path, bytes);
        const TaggedFile plain = TaggedFile::open(path);
        const TaggedFile oneLook = TaggedFile::open(path, ReadFor::oneLook);
        EXPECT_EQ(oneLook, plain);
        EXPECT_EQ(TaggedFile::open(path, ReadFor::keeping, &covers), plain);

        // A record read for one look holds the bytes it was read into, not the file's: a
        // rewrite of the file leaves it as it was.
        Bytes scrambled = bytes;
        for (std::uint8_t& byte : scrambled) byte ^= 0x5A;
        test::writeFile(path, scrambled);
        EXPECT_EQ(oneLook, plain);
    }
}

TEST(CoverPool, EqualCoversAreHeldOnceAndNothingPointsIntoTheFile) {
    const test::TemporaryFolder folder;
    CoverPool covers;
    std::vector<TaggedFile> open;
    for (const auto& [name, bytes] :
         {std::pair{"a.mp3", mp3()}, std::pair{"b.m4a", m4a()}, std::pair{"c.mp3", mp3(0x80)}}) {
        const auto path = folder.path() / name;
        test::writeFile(path, bytes);
        open.push_back(TaggedFile::open(path, ReadFor::keeping, &covers));
        // Rewritten in place with other bytes: a record still pointing into the file would
        // change with it.
        Bytes scrambled = bytes;
        for (std::uint8_t& byte : scrambled) byte ^= 0x5A;
        test::writeFile(path, scrambled);
    }
    for (const TaggedFile& file : open) {
        ASSERT_TRUE(file.tags.artwork);
        EXPECT_EQ(test::copyOf(file.tags.artwork->bytes()), cover);
        EXPECT_EQ(file.tags.artwork->bytes().data(), open[0].tags.artwork->bytes().data());
    }

    // The pool itself keeps no cover alive.
    std::weak_ptr<const void> held;
    {
        const Bytes other = {0x89, 'P', 'N', 'G', 9, 9};
        const SharedBytes first = covers.share(other);
        held = first.owner();
        EXPECT_EQ(covers.share(other).data(), first.data());
    }
    EXPECT_TRUE(held.expired());
}

} // namespace
} // namespace vellumark
