/*
 * Checks that CoverDigests returns the SHA-256 of each cover's own bytes, whether a digest is new,
 * repeated or beyond what it remembers.
 */
#include "cover_digests.h"
#include "sha256.h"

#include <gtest/gtest.h>

namespace vellumark::cli {
namespace {

TEST(CoverDigests, EveryCoverGetsTheDigestOfItsOwnBytes) {
    CoverDigests digests;
    const Artwork first(Bytes(1000, 7));
    const Artwork sameBytesElsewhere(Bytes(1000, 7));
    Bytes lastByteDiffers(1000, 7);
    lastByteDiffers.back() = 8;
    // Same length and same first 999 bytes as `first`, so a lookup that compared only the size or
    // the beginning would return the wrong digest.
    const Artwork sameSize(lastByteDiffers);

    EXPECT_EQ(digests.digest(first), sha256Hex(first.bytes()));
    EXPECT_EQ(digests.digest(sameBytesElsewhere), sha256Hex(first.bytes()));
    EXPECT_EQ(digests.digest(sameSize), sha256Hex(lastByteDiffers));
    // More distinct covers than it remembers: the later ones are hashed each time.
    for (std::uint8_t fill = 0; fill < 40; ++fill) {
        const Artwork cover(Bytes(1000, fill));
        EXPECT_EQ(digests.digest(cover), sha256Hex(cover.bytes())) << int{fill};
        EXPECT_EQ(digests.digest(cover), sha256Hex(cover.bytes())) << int{fill};
    }
}

} // namespace
} // namespace vellumark::cli
