// Reading keeps memory in proportion to the tag region or the movie atom, whatever sizes and
// counts the file claims. Every allocation of this test binary goes through the counting
// operator new below, so a test can see how many bytes a read asked for in total.
#include "chapters/chapter_list.h"
#include "id3/id3.h"
#include "id3_builder.h"
#include "io/mapped_file.h"
#include "mp4/mp4.h"
#include "mp4_builder.h"
#include "records/vellumark_error.h"
#include "tagged_file/tagged_file.h"
#include "test_support.h"

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <new>
#include <unistd.h>

namespace {

std::atomic<std::size_t> allocatedBytes{0};

void* allocate(std::size_t size) {
    allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

} // namespace

void* operator new(std::size_t size) {
    if (void* memory = allocate(size)) return memory;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* memory = allocate(size)) return memory;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
// The operator new above takes its memory from malloc, so free is its match. GCC 12, inlining
// these into callers at -O2 and above, sees free given a pointer from operator new and warns.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
#pragma GCC diagnostic pop

using namespace vellumark;
using namespace vellumark::test;

namespace {

// Total bytes requested while `read` runs (the sum of all allocations, so at least the peak).
template <typename Read> std::size_t allocatedBy(Read read) {
    const std::size_t before = allocatedBytes.load();
    try {
        read();
    } catch (const VellumarkError&) {
    }
    return allocatedBytes.load() - before;
}

// A reader copies what it keeps a few times over (tree nodes, kept items, decoded text), so
// a small multiple of the region plus a fixed allowance is the budget.
constexpr std::size_t budget(std::size_t region) {
    return 8 * region + 64 * 1024;
}

// A read from disk takes a few reused buffers of at least 64 KB besides.
constexpr std::size_t readBuffers = 1 << 20;

// For files of a few KB that claim gigabytes. Not a multiple of the file: a two-byte chapter
// sample makes a chapter record of a hundred-odd bytes, so a file made of nothing but chapter
// samples legitimately costs more than eight times its size.
constexpr std::size_t claimBudget = 4 << 20;

} // namespace

TEST(MemoryBound, CountsAllocations) {
    const std::size_t bytes = allocatedBy([] { Bytes large(1 << 20); });
    EXPECT_GE(bytes, std::size_t{1} << 20);
}

TEST(MemoryBound, ID3TagsClaimingMoreThanTheFile) {
    namespace b = vellumark::test::id3;
    const Bytes audio(1000, 0x55);
    struct Case {
        const char* name;
        Bytes file;
    };
    const std::vector<Case> cases = {
        // The largest size a tag header can state (just under 256 MB) over a tiny file.
        {"tag header", concat({bytesOf("ID3"), Bytes{3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, audio})},
        {"footer pushes past the end",
         concat({bytesOf("ID3"), Bytes{4, 0, 0x10}, b::syncsafe(1000), audio})},
        // Frames whose sizes claim 4 GB inside an ordinary tag, in every version.
        {"v2.3 frame",
         concat({b::tag(3, concat({bytesOf("TIT2"), b::be32(0xFFFFFFFF), Bytes{0, 0}}),
                        {.padding = 100}),
                 audio})},
        {"v2.4 frame",
         concat({b::tag(4, concat({bytesOf("TIT2"), Bytes{0x7F, 0x7F, 0x7F, 0x7F, 0, 0}}),
                        {.padding = 100}),
                 audio})},
        {"v2.2 frame",
         concat({b::tag(2, concat({bytesOf("TT2"), Bytes{0xFF, 0xFF, 0xFF}}), {.padding = 100}),
                 audio})},
        {"v2.3 extended header",
         concat(
             {b::tag(3, {}, {.flags = 0x40, .padding = 100, .extendedHeader = b::be32(0xFFFFFFF0)}),
              audio})},
        // A chapter whose embedded frame claims 4 GB.
        {"embedded frame",
         concat({b::tag(3,
                        b::frame(3, "CHAP",
                                 b::chapterPayload("c", 0, 10,
                                                   concat({bytesOf("TIT2"), b::be32(0xFFFFFFFF),
                                                           Bytes{0, 0, 0, 'x'}}))),
                        {.padding = 100}),
                 audio})},
    };
    const test::TemporaryFolder folder;
    const auto path = folder.path() / "claims.mp3";
    for (const Case& c : cases) {
        EXPECT_LE(allocatedBy([&] { ID3::read(c.file); }), budget(c.file.size())) << c.name;
        EXPECT_LE(allocatedBy([&] { TaggedFile::read(c.file, "claims.mp3"); }),
                  budget(c.file.size()))
            << c.name;
        test::writeFile(path, c.file);
        EXPECT_LE(allocatedBy([&] { TaggedFile::open(path); }), budget(c.file.size()) + readBuffers)
            << c.name;
    }
}

TEST(MemoryBound, ID3ReadStaysInProportionToTheTag) {
    namespace b = vellumark::test::id3;
    // A 1 MB tag of many frames (text in every encoding, pictures, chapters, unsynchronised
    // and kept frames) costs a small multiple of itself.
    Bytes frames;
    const Bytes text(2000, 0xE9);
    for (int i = 0; frames.size() < 1'000'000; ++i) {
        std::string id = "c"; // "c" + … makes GCC 12 -O3 warn falsely
        id += std::to_string(i);
        frames = concat({frames, b::frame(4, "TIT2", concat({Bytes{0}, text})),
                         b::frame(4, "TXXX", concat({Bytes{1, 0xFF, 0xFE}, text})),
                         b::frame(4, "COMM", b::langPayload("", "x")),
                         b::frame(4, "APIC", b::picturePayload("image/png", 0, text)),
                         b::frame(4, "CHAP",
                                  b::chapterPayload(id, 1000 * i, 0,
                                                    b::frame(4, "TIT2", concat({Bytes{0}, text})))),
                         b::frame(4, "TPE1", concat({Bytes{0}, text}), {.format = 0x02})});
    }
    const Bytes file = concat({b::tag(4, frames, {.padding = 1000}), Bytes(1000, 0)});
    EXPECT_LE(allocatedBy([&] { ID3::read(file); }), budget(file.size()));
}

TEST(MemoryBound, MP4AtomsClaimingMoreThanTheFile) {
    using namespace vellumark::test::mp4;
    const Bytes smallMovie = movie({mvhd(1000, 5000)});
    const std::uint32_t huge = 0xFFFFFFF0;
    const Bytes hugeTables = container(
        "stbl", {atom("stts", concat({be32(0), be32(huge), be32(huge), be32(1)})), stsz(2, huge),
                 atom("stsc", concat({be32(0), be32(huge), be32(1), be32(huge), be32(1)})),
                 atom("stco", concat({be32(0), be32(huge), be32(mediaStart())}))});
    struct Case {
        const char* name;
        Bytes file;
        bool readable;
    };
    const std::vector<Case> cases = {
        // A movie atom claiming 4 GB, in both size forms: there is no movie atom to read.
        {"32-bit movie size", concat({ftyp(), be32(0xFFFFFFFF), bytesOf("moov"), Bytes(200, 0)}),
         false},
        {"64-bit movie size",
         concat({ftyp(), be32(1), bytesOf("moov"), be64(0xFFFFFFFFFFFFFFFF), Bytes(200, 0)}),
         false},
        // Media data claiming 4 GB in front of the movie hides it the same way.
        {"media data size", concat({ftyp(), be32(0xFFFFFFFF), bytesOf("mdat"), smallMovie}), false},
        // Inside the movie atom a child claiming 4 GB ends the walk.
        {"child size",
         concat(
             {ftyp(), movie({mvhd(1000, 5000), be32(0xFFFFFFFF), bytesOf("udta"), Bytes(200, 0)})}),
         true},
        {"item size",
         concat(
             {ftyp(), movie({mvhd(1000, 5000), metadata({textItem("\xA9nam", "A"),
                                                         concat({be32(1),
                                                                 bytesOf("\xA9"
                                                                         "ART"),
                                                                 be64(0xFFFFFFFFFFFFFFF0)})})})}),
         true},
        // Chapter tables whose counts claim 2^32 entries, and a Nero list claiming 255.
        {"chapter tables", textTrackFile(Bytes(4000, 0), hugeTables), true},
        {"Nero list",
         concat({ftyp(),
                 movie({mvhd(1000, 5000),
                        container("udta", {atom("chpl", Bytes{1, 0, 0, 0, 0, 0, 0, 0, 255})})})}),
         true},
    };
    const test::TemporaryFolder folder;
    const auto path = folder.path() / "claims.m4a";
    for (const Case& c : cases) {
        test::writeFile(path, c.file);
        bool read = false, opened = false;
        EXPECT_LE(allocatedBy([&] {
                      TaggedFile::read(c.file, "claims.m4a");
                      read = true;
                  }),
                  claimBudget)
            << c.name;
        EXPECT_LE(allocatedBy([&] {
                      TaggedFile::open(path);
                      opened = true;
                  }),
                  claimBudget)
            << c.name;
        EXPECT_EQ(read, c.readable) << c.name;
        EXPECT_EQ(opened, c.readable) << c.name;
    }
}

TEST(MemoryBound, NestedItemListsAreNotCopiedPerLevel) {
    using namespace vellumark::test::mp4;
    // "ilst" inside "ilst" inside ... down to the depth limit, around one 100 KB item. Every
    // item of a list keeps its complete bytes for writing back, so without care each level would
    // copy everything below it again.
    Bytes nested = container("ilst", {item("\xA9nam", 1, Bytes(100'000, 'a'))});
    for (int level = 0; level < 70; ++level) nested = container("ilst", {nested});
    const Bytes file = concat(
        {ftyp(),
         movie({mvhd(1000, 5000), container("udta", {container("meta", {be32(0), nested})})}),
         atom("mdat", Bytes(16, 0))});
    EXPECT_LE(allocatedBy([&] { MP4::read(file); }), budget(file.size()));
}

TEST(MemoryBound, OverlappingChapterSamplesAreReadOnce) {
    using namespace vellumark::test::mp4;
    // 2000 chapter samples that all point at the same 64 KB text: read literally, the titles
    // alone would take 2000 times the file.
    constexpr std::uint32_t count = 2000;
    const Bytes text = sample(Bytes(0xFFFF, 'a'));
    const auto size = static_cast<std::uint32_t>(text.size());
    const Bytes table = container(
        "stbl", {stts({{count, 10}}), stsz(0, count, std::vector<std::uint32_t>(count, size)),
                 stsc({{1, 1}}), stco(std::vector<std::uint32_t>(count, mediaStart()))});
    const Bytes file = textTrackFile(text, table);
    TaggedFile read;
    EXPECT_LE(allocatedBy([&] { read = MP4::read(file); }), budget(file.size()));
    // Samples are read while their texts could still be distinct bytes of the file.
    ASSERT_FALSE(read.tags.chapters.empty());
    EXPECT_EQ(read.tags.chapters.front().title, std::string(0xFFFF, 'a'));
}

namespace {

// A sparse file of `size` bytes holding `head` at its start and `tail` at its end; the gap
// takes no disk space.
class SparseFile {
public:
    SparseFile(const Bytes& head, std::uint64_t size, const Bytes& tail)
        : path_(std::filesystem::temp_directory_path() /
                ("vellumark-sparse-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
        EXPECT_EQ(::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())),
                  static_cast<ssize_t>(tail.size()));
        ::close(fd);
    }
    SparseFile(const SparseFile&) = delete;
    SparseFile& operator=(const SparseFile&) = delete;
    ~SparseFile() { std::filesystem::remove(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

constexpr std::uint64_t fiveGB = 5ull << 30;

} // namespace

TEST(MemoryBound, LargeFilesCostTheirTagNotTheirLength) {
    namespace b = vellumark::test::id3;
    using namespace vellumark::test::mp4;
    // Five gigabytes of media data, mapped rather than read, with the metadata at either end.
    const Bytes tag = b::tag(3, b::frame(3, "TIT2", b::textPayload("Long")), {.padding = 100});
    const Bytes trailer = concat({bytesOf("TAG"), Bytes(125, 0)});
    const Bytes moov = movie({mvhd(1000, 5000), metadata({textItem("\xA9nam", "Long")})});
    const Bytes media = concat({ftyp(), be32(1), bytesOf("mdat"), be64(fiveGB)});
    struct Case {
        const char* name;
        SparseFile file;
    };
    const Case cases[] = {
        {"episode.mp3", SparseFile(tag, fiveGB, trailer)},
        {"episode.m4b", SparseFile(media, ftyp().size() + fiveGB + moov.size(), moov)},
    };
    for (const Case& c : cases) {
        TaggedFile read, opened;
        const std::size_t allocated = allocatedBy([&] {
            const MappedFile file(c.file.path());
            read = TaggedFile::read(file.bytes(), c.name);
        });
        EXPECT_LE(allocated, budget(tag.size() + moov.size())) << c.name;
        EXPECT_EQ(read.tags.title, "Long") << c.name;
        EXPECT_LE(allocatedBy([&] { opened = TaggedFile::open(c.file.path()); }),
                  budget(tag.size() + moov.size()) + readBuffers)
            << c.name;
        EXPECT_EQ(opened, read) << c.name;
    }
}

TEST(MemoryBound, ScatteredChapterSamplesAreReadOneByOne) {
    using namespace vellumark::test::mp4;
    // 2000 two-byte chapter samples spread over 4 GB of a sparse file: reading ahead at each
    // of them would take 2000 times the read-ahead.
    constexpr std::uint32_t count = 2000;
    constexpr std::uint32_t apart = 2 << 20;
    std::vector<std::uint32_t> offsets;
    for (std::uint32_t n = 0; n < count; ++n) offsets.push_back(mediaStart() + n * apart);
    const Bytes table =
        container("stbl", {stts({{count, 10}}), stsz(2, count), stsc({{1, 1}}), stco(offsets)});
    const Bytes head = textTrackFile(sample({}), table);
    const SparseFile file(head, std::uint64_t{count} * apart + head.size(), {0});
    // Each sample costs a chapter record and the bookkeeping of its read, some hundreds of
    // bytes; reading ahead at each would cost 64 KB.
    TaggedFile read;
    EXPECT_LE(allocatedBy([&] { read = TaggedFile::open(file.path()); }),
              budget(head.size()) + readBuffers + count * 1024);
    ASSERT_TRUE(read.mp4 && read.mp4->quickTimeChapters);
    EXPECT_EQ(read.mp4->quickTimeChapters->size(), count);
}

TEST(MemoryBound, ChapterFilesCostAFewTimesTheirSize) {
    // About a megabyte each of what costs a list entry, a tree node or a piece per byte or two.
    const std::size_t size = 1 << 20;
    const auto repeated = [&](const std::string& unit) {
        std::string out;
        while (out.size() < size) out += unit;
        return out;
    };
    const std::string numbers = repeated("0,") + "0";
    struct Case {
        const char* name;
        std::string text;
        std::optional<ChapterFormat> format;
    };
    const std::vector<Case> cases = {
        {"a word of colons", std::string(size, ':'), std::nullopt},
        {"blank lines", std::string(size, '\n'), std::nullopt},
        {"blank CUE lines", std::string(size, '\n'), ChapterFormat::cue},
        {"blank label lines", std::string(size, '\n'), ChapterFormat::audacity},
        {"blank metadata lines", ";FFMETADATA1\n" + std::string(size, '\n'), std::nullopt},
        {"blank WebVTT lines", "WEBVTT\n" + std::string(size, '\n'), std::nullopt},
        {"a title of many lines", "WEBVTT\n\n00:00.000 --> 00:01.000\n" + repeated("a\n"),
         std::nullopt},
        {"numbers beside the list", "{\"chapters\": [], \"x\": [" + numbers + "]}", std::nullopt},
        {"numbers in a chapter", "[{\"start\": 0, \"title\": \"a\", \"x\": [" + numbers + "]}]",
         std::nullopt},
        {"values in place of chapters", "[" + numbers + "]", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_LE(allocatedBy([&] { ChapterList::parse(c.text, c.format); }), budget(c.text.size()))
            << c.name;
}
