// What an MP3's chapters hold beyond a title and a link (pictures, subtitles, the table of
// contents' own title) survives every save, follows its chapter through edits, and reads the
// same in mutagen.
#include "id3/id3.h"
#include "id3_builder.h"
#include "tagged_file/tagged_file.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

using namespace vellumark;
using Json = nlohmann::json;
namespace fs = std::filesystem;
using vellumark::test::commandOutput;

namespace {

// The sample behind the picture tests. It holds three chapters, "One", "Two" and "Three", each
// with a title, a link and an image; "Two" also carries a TIT3 frame, and the table of contents
// has a TIT2 of its own.
constexpr const char* picturesFixture = "mp3-mutagen-chapter-pictures.mp3";

// Decides whether a second reader can confirm the results. Tests that also check through
// TaggedFile go on without mutagen; the one that relies on it alone is skipped.
bool haveMutagen() {
    return commandOutput("python3 -c 'import mutagen' 2>/dev/null").has_value();
}

// Each chapter in table order, as mutagen reads it: times, then every embedded frame by id (a
// picture as media type, picture type, description and a digest of the image, text frames by
// their text); then the table of contents' own frames. Element ids are left out: a save renumbers
// them.
constexpr const char* chapterScript = R"(
import hashlib, json, sys
from mutagen.id3 import ID3
tag = ID3(sys.argv[1])
def frame(f):
    if f.FrameID == 'APIC':
        return ['APIC', f.mime, int(f.type), f.desc, hashlib.sha256(f.data).hexdigest()]
    if f.FrameID.startswith('W'):
        return [f.FrameID, f.url]
    return [f.FrameID, str(f)]
chapters = {c.element_id: c for c in tag.getall('CHAP')}
tocs = [t for t in tag.getall('CTOC') if t.flags & 2]
order = tocs[0].child_element_ids if tocs else sorted(chapters, key=lambda i: chapters[i].start_time)
print(json.dumps({
    'chapters': [[chapters[i].start_time, chapters[i].end_time] +
                 sorted(frame(f) for f in chapters[i].sub_frames.values()) for i in order],
    'toc': [frame(f) for f in tocs[0].sub_frames.values()] if tocs else None,
}))
)";

// Runs the script above on the file and parses the JSON line it prints. A gtest ASSERT cannot be
// used in a function that returns a value, so a failed run is recorded with EXPECT and an empty
// object stands in for the output.
Json mutagenChapters(const fs::path& path) {
    const auto out =
        test::pythonOutput(path.parent_path(), "read_chapters.py", chapterScript, path);
    EXPECT_TRUE(out) << "mutagen could not read " << path;
    return Json::parse(out.value_or("{}"));
}

// Goes through the bytes on disk, so what a test sees after a save is what was really written and
// not what the record in memory still held. Only the file name is passed on, without its folder.
TaggedFile readFrom(const fs::path& path) {
    return TaggedFile::read(test::readFile(path), path.filename().string());
}

// A file written in place keeps its inode number, while a new file renamed over the old one brings
// its own. Comparing the numbers before and after a save tells the two ways of writing apart.
ino_t inodeOf(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_ino;
}

class ChapterFrames : public ::testing::Test {
protected:
    // A shared sample file, or the project's own when it is not one.
    fs::path copyOf(const char* name) {
        // Tests work on a copy and may save over it freely. gtest builds a new fixture object for
        // each test, so several tests can copy the same sample name without meeting each other's
        // edits.
        const fs::path path = folder.path() / name;
        const fs::path shared = test::fixturePath(name);
        fs::copy_file(fs::exists(shared) ? shared : fs::path(VELLUMARK_TEST_DATA) / name, path);
        // copy_file carries the permissions over as well, so a copy of a read-only sample could
        // not be opened for writing until this sets them.
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
        return path;
    }
    test::TemporaryFolder folder;
};

// Titles in order, with each chapter's picture as (media type, image) and kept frame ids.
struct ChapterView {
    std::string title;
    std::optional<std::string> url;
    std::optional<Artwork> artwork;
    // Frame ids only, which keeps the expected lists short; the frames themselves are compared in
    // the first test.
    std::vector<std::string> kept;
    bool operator==(const ChapterView&) const = default;
};

// Flattens chapters into values that EXPECT_EQ can compare as one list, in table order.
std::vector<ChapterView> viewOf(const Chapters& chapters) {
    std::vector<ChapterView> view;
    for (const ChapterMark& mark : chapters) {
        ChapterView one{mark.title, mark.url, mark.artwork, {}};
        // A chapter made by hand may have no kept data at all. It gives the same empty list as one
        // whose kept data holds no further frames.
        if (mark.kept)
            for (const RawFrame& frame : mark.kept->id3Frames) one.kept.push_back(frame.id);
        view.push_back(std::move(one));
    }
    return view;
}

} // namespace

TEST_F(ChapterFrames, ReadIntoTheRecordAndKeptByteForByteThroughSaves) {
    const fs::path path = copyOf(picturesFixture);
    const Artwork red(test::fixture("cover-red.png"));
    const Artwork blue(test::fixture("cover-blue.jpg"));
    const TaggedFile read = readFrom(path);
    // Title, link and picture have fields of their own and are not listed again among the kept
    // frames, so only the TIT3 of "Two" shows up there.
    ASSERT_EQ(viewOf(read.tags.chapters),
              (std::vector<ChapterView>{{"One", "https://example.com/1", red, {}},
                                        {"Two", "https://example.com/2", blue, {"TIT3"}},
                                        {"Three", "https://example.com/3", red, {}}}));
    ASSERT_EQ(read.id3->tocFrames.size(), 1u);
    EXPECT_EQ(read.id3->tocFrames[0].id, "TIT2");

    // Taken before the first save. It stays null without mutagen and is then not compared.
    const Json before = haveMutagen() ? mutagenChapters(path) : Json();
    // A rewrite (a long description cannot fit the padding), then an edit that fits in place.
    TaggedFile rewrite = read;
    rewrite.tags.episodeDescription = std::string(4000, 'd');
    rewrite.save(path);
    TaggedFile small = readFrom(path);
    small.tags.title = "X";
    // Read after the rewrite, which may itself have put a new file in place; only the small edit
    // has to leave the number alone.
    const ino_t inode = inodeOf(path);
    // First shows that the edit can be patched into the bytes now on disk, then the unchanged
    // inode shows that save took that way.
    ASSERT_TRUE(ID3::inPlacePatch(small, test::readFile(path)));
    small.save(path);
    EXPECT_EQ(inodeOf(path), inode);

    const TaggedFile after = readFrom(path);
    EXPECT_EQ(after.tags.chapters, read.tags.chapters);
    // The loop indexes both lists, so a difference in length has to stop the test here.
    ASSERT_EQ(after.tags.chapters.size(), read.tags.chapters.size());
    for (std::size_t i = 0; i < after.tags.chapters.size(); ++i) {
        // The dereference needs kept data on every chapter of the sample, also on "One" and
        // "Three", which list no extra frames.
        const ChapterKeepings& was = *read.tags.chapters[i].kept;
        const ChapterKeepings& now = *after.tags.chapters[i].kept;
        EXPECT_EQ(now.id3Frames, was.id3Frames) << i;
        EXPECT_EQ(now.id3PictureHead, was.id3PictureHead) << i;
    }
    EXPECT_EQ(after.id3->tocFrames, read.id3->tocFrames);
    if (haveMutagen()) {
        EXPECT_EQ(mutagenChapters(path), before);
    }
}

TEST_F(ChapterFrames, FilesWithoutKeptFramesReadTheSameInMutagenAfterASave) {
    // mutagen's reading before and after is the whole comparison here, so nothing is left to check
    // without it.
    if (!haveMutagen()) GTEST_SKIP() << "mutagen is missing";
    for (const char* name : {"mp3-ffmpeg-chapters.mp3", "mp3-eyed3-v24.mp3"}) {
        const fs::path path = copyOf(name);
        const Json before = mutagenChapters(path);
        TaggedFile file = readFrom(path);
        file.tags.title = "X";
        file.save(path);
        EXPECT_EQ(mutagenChapters(path)["chapters"], before["chapters"]) << name;
    }
}

TEST_F(ChapterFrames, FramesFollowTheirChapterThroughEditsAndSorting) {
    const fs::path path = copyOf(picturesFixture);
    TaggedFile file = readFrom(path);
    Chapters& chapters = file.tags.chapters;
    chapters[0].title = "Opening";
    // Two edits by index follow, and they rely on the list still being in its old order: index 2
    // is "Three" until sortChapters runs.
    chapters[1].start = 2500; // "Two" now comes after "Three"
    chapters.erase(chapters.begin() + 2);
    chapters.push_back(ChapterMark(1500, std::nullopt, "New"));
    // The list now holds "Opening", "Two" at 2500 and "New" at 1500. Sorting moves "New" to the
    // middle, and the picture, link and TIT3 of "Two" must move with it to the end.
    sortChapters(chapters);
    file.save(path);

    const TaggedFile reopened = readFrom(path);
    const Artwork red(test::fixture("cover-red.png"));
    const Artwork blue(test::fixture("cover-blue.jpg"));
    EXPECT_EQ(viewOf(reopened.tags.chapters),
              (std::vector<ChapterView>{{"Opening", "https://example.com/1", red, {}},
                                        {"New", std::nullopt, std::nullopt, {}},
                                        {"Two", "https://example.com/2", blue, {"TIT3"}}}));
    if (!haveMutagen()) return;
    const Json read = mutagenChapters(path);
    ASSERT_EQ(read["chapters"].size(), 3u);
    // Entries 0 and 1 are the times, and the frames after them are sorted by id. APIC is therefore
    // entry 2, and in "Two" TIT2 is entry 3 and TIT3 entry 4.
    EXPECT_EQ(read["chapters"][0][2][0], "APIC");
    EXPECT_EQ(read["chapters"][0][2][2], 8);
    EXPECT_EQ(read["chapters"][0][2][3], "Slide one");
    EXPECT_EQ(read["chapters"][1].size(), 3u); // times and a title only
    EXPECT_EQ(read["chapters"][2][4], Json::parse(R"(["TIT3", "The middle part"])"));
    EXPECT_EQ(read["toc"][0][0], "TIT2");
}

TEST_F(ChapterFrames, PicturesSetChangedAndRemoved) {
    const fs::path path = copyOf(picturesFixture);
    const Artwork red(test::fixture("cover-red.png"));
    const Artwork blue(test::fixture("cover-blue.jpg"));
    TaggedFile file = readFrom(path);
    file.tags.chapters[0].artwork = blue; // keeps type 8 and "Slide one"
    file.tags.chapters[1].artwork.reset();
    file.tags.chapters[2].kept.reset(); // as an imported chapter: a new picture of type 0
    file.save(path);

    const TaggedFile reopened = readFrom(path);
    EXPECT_EQ(reopened.tags.chapters[0].artwork, blue);
    EXPECT_FALSE(reopened.tags.chapters[1].artwork);
    EXPECT_EQ(reopened.tags.chapters[2].artwork, red);
    // Removing the picture takes nothing else with it: the TIT3 of the same chapter is still
    // there.
    EXPECT_EQ(viewOf(reopened.tags.chapters)[1].kept, std::vector<std::string>{"TIT3"});
    if (!haveMutagen()) return;
    const Json read = mutagenChapters(path);
    const auto pictureOf = [&](std::size_t chapter) {
        // The times in front are plain numbers, and indexing a number throws in nlohmann::json,
        // hence the is_array test. A chapter without a picture gives null.
        for (const Json& frame : read["chapters"][chapter])
            if (frame.is_array() && frame[0] == "APIC") return frame;
        return Json();
    };
    // The digest is copied from the output, so the comparison is about the fields around the
    // image; the image itself was compared above. The media type follows the new JPEG, while type
    // 8 and "Slide one" stay from the old picture.
    const std::string blueDigest = pictureOf(0)[4];
    EXPECT_EQ(pictureOf(0),
              Json::parse(R"(["APIC", "image/jpeg", 8, "Slide one", ")" + blueDigest + R"("])"));
    EXPECT_TRUE(pictureOf(1).is_null());
    EXPECT_EQ(pictureOf(2)[1], "image/png");
    EXPECT_EQ(pictureOf(2)[2], 0);
    EXPECT_EQ(pictureOf(2)[3], "");
}

TEST(ChapterFrameBytes, ASecondPictureAndVersion22FramesAreHandled) {
    using namespace vellumark::test::id3;
    const Bytes png = test::fixture("cover-red.png");
    // Builds a picture payload: text encoding, media type with its closing zero, picture type, an
    // empty description that is just its closing zero, then the image.
    const auto apic = [&](std::uint8_t type) {
        Bytes payload{0x00};
        append(payload, std::string_view("image/png"));
        payload.insert(payload.end(), {0x00, type, 0x00});
        append(payload, png);
        return payload;
    };
    const Bytes embedded = concat(
        {frame(3, "TIT2", textPayload("T")), frame(3, "APIC", apic(4)), frame(3, "APIC", apic(5))});
    // The first picture becomes the artwork and the second stays a raw frame. The payload check
    // with type 5 shows that it is the second one that was kept.
    const auto read = ID3::chapter(chapterPayload("c", 0, 10, embedded), 3);
    ASSERT_TRUE(read && read->second.artwork && read->second.kept);
    EXPECT_EQ(read->second.artwork->bytes().size(), png.size());
    ASSERT_EQ(read->second.kept->id3Frames.size(), 1u);
    EXPECT_EQ(read->second.kept->id3Frames[0].payload, apic(5));

    // Version 2.2 frames with no later name cannot be written into a newer tag: dropped.
    const Bytes old = concat({frame(2, "TT2", textPayload("T")), frame(2, "XYZ", {1, 2, 3})});
    // TT2 becomes the title and XYZ is dropped, which leaves nothing to keep: `kept` is then
    // unset, not an empty list.
    const auto read22 = ID3::chapter(chapterPayload("c", 0, 10, old), 2);
    ASSERT_TRUE(read22);
    EXPECT_FALSE(read22->second.kept);
}
