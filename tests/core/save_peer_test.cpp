// Saved files checked by other tools: ffprobe and mutagen read the new values, and the decoded
// audio is the same before and after every save, in place and rewritten.
#include "id3/id3.h"
#include "tagged_file/tagged_file.h"
#include "test_support.h"

#include <array>
#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace vellumark;
using Json = nlohmann::json;
namespace fs = std::filesystem;
using vellumark::test::commandOutput;
using vellumark::test::shellQuoted;
using vellumark::test::TemporaryFolder;

namespace {

// The chain succeeds only when all three tools are found; an empty result counts as missing.
bool haveFFmpeg() {
    return commandOutput("command -v ffmpeg && command -v ffprobe && command -v sha256sum")
        .has_value();
}

// Mutagen is optional: without it the test still runs, with its mutagen checks left out.
bool haveMutagen() {
    return commandOutput("python3 -c 'import mutagen' 2>/dev/null").has_value();
}

// Decodes only the audio streams to raw 16-bit samples and hashes those, so changed tags or a new
// cover picture do not alter the result. The samples go to a file beside the input, removed after
// hashing. sha256sum reads standard input so that no file name enters its output.
std::string audioHash(const fs::path& path) {
    const fs::path pcm = path.string() + ".pcm";
    const auto out =
        commandOutput("ffmpeg -v error -y -i " + shellQuoted(path) + " -map 0:a -f s16le " +
                      shellQuoted(pcm) + " 2>/dev/null && sha256sum < " + shellQuoted(pcm));
    fs::remove(pcm);
    EXPECT_TRUE(out) << "ffmpeg could not decode " << path;
    return out.value_or("");
}

Json ffprobe(const fs::path& path) {
    const auto out = commandOutput(
        "ffprobe -v error -show_entries format_tags -show_chapters -of json " + shellQuoted(path));
    // A failed run is recorded here, and the empty object below keeps the parser from throwing on
    // missing output.
    EXPECT_TRUE(out) << "ffprobe failed on " << path;
    return Json::parse(out.value_or("{}"));
}

// Prints one JSON object for the file given as argument. Comment, lyrics and link come only from
// frames with an empty description, and the cover only from pictures of type 3, the front cover.
// Pictures are reduced to a hash to keep the output small. Chapters are sorted by start time, so
// their order in the tag does not matter.
constexpr const char* mutagenScript = R"(
import hashlib, json, sys
from mutagen.id3 import ID3
tag = ID3(sys.argv[1])
def text(id):
    frames = tag.getall(id)
    return str(frames[0]) if frames else None
def described(id):
    return next((f.text for f in tag.getall(id) if f.desc == ''), None)
out = {
    'version': tag.version[1],
    'title': text('TIT2'), 'artist': text('TPE1'), 'album': text('TALB'),
    'comment': next((f.text[0] for f in tag.getall('COMM') if f.desc == ''), None),
    'lyrics': described('USLT'),
    'url': next((f.url for f in tag.getall('WXXX') if f.desc == ''), None),
    'podcast': bool(tag.getall('PCST')),
    'cover': [[p.mime, hashlib.sha256(p.data).hexdigest()] for p in tag.getall('APIC') if p.type == 3],
    'chapters': sorted([[c.start_time, c.end_time, str(c.sub_frames.get('TIT2', '')),
                         next((w.url for w in c.sub_frames.getall('WXXX')), None)]
                        for c in tag.getall('CHAP')]),
}
print(json.dumps(out))
)";

Json mutagen(const fs::path& path) {
    const auto out = test::pythonOutput(path.parent_path(), "read_tags.py", mutagenScript, path);
    EXPECT_TRUE(out) << "mutagen could not read " << path;
    return Json::parse(out.value_or("{}"));
}

// Tells the two kinds of save apart: writing into a file keeps its inode number, while renaming a
// new file over it changes the number.
ino_t inodeOf(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_ino;
}

TaggedFile readFrom(const fs::path& path) {
    return TaggedFile::read(test::readFile(path), path.filename().string());
}

const char* const mp3Fixtures[] = {
    "mp3-eyed3-v24.mp3",        "mp3-ffmpeg-chapters.mp3", "mp3-ffmpeg-cover.mp3",
    "mp3-ffmpeg-v23-basic.mp3", "mp3-ffmpeg-v24-utf8.mp3", "mp3-kid3.mp3",
    "mp3-lame-cbr-noxing.mp3",
};

// Runs once per sample file, each time with its own folder. The folder is an optional so that it
// is created only after the tools are found; a skip in SetUp keeps the test body from running.
class SavePeers : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        if (!haveFFmpeg()) GTEST_SKIP() << "ffmpeg, ffprobe or sha256sum is missing";
        temporary.emplace();
        folder = temporary->path();
    }
    std::optional<TemporaryFolder> temporary;
    fs::path folder;
};

} // namespace

// Takes one file through three saves whose order matters: the rewrite leaves the padding that the
// later in-place edit needs, and the inode and size noted after it are the baseline for the rest.
TEST_P(SavePeers, RewriteThenInPlaceSavesAreReadByOtherToolsAndKeepTheAudio) {
    const bool withMutagen = haveMutagen();
    const Bytes cover = test::fixture("cover-red.png");
    // SHA-256 of the bytes of cover-red.png, so it has to change whenever that sample does.
    const std::string coverHash =
        "1b2bbf246184130848230202b2aad630691442c709f7ff015eb25b8639a5e5e1";
    const char* name = GetParam();
    const fs::path path = folder / name;
    fs::copy_file(test::fixturePath(name), path);
    // The copy takes over the sample's permissions, which may be read-only, and the saves need to
    // write to it.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    // The reference for all later comparisons, so it must be taken before the first save.
    const std::string audio = audioHash(path);

    // A rewrite: a long description cannot fit the old tag region.
    TaggedFile file = readFrom(path);
    file.tags.title = "Peer test — título ✓";
    file.tags.artist = "Peer Artist";
    file.tags.album = "Peer Album";
    file.tags.comment = "Peer comment";
    file.tags.episodeDescription = std::string(3000, 'd');
    file.tags.url = "https://example.com/peer";
    file.tags.isPodcast = true;
    file.tags.artwork = Artwork(cover);
    file.tags.chapters = {ChapterMark(0, 1000, "Opening", "https://example.com/c1"),
                          ChapterMark(1000, 2000, "Middle")};
    const ino_t before = inodeOf(path);
    // Confirms that no in-place patch is possible. Otherwise the save could keep the inode and the
    // next check would mean nothing.
    ASSERT_FALSE(ID3::inPlacePatch(file, test::readFile(path)));
    file.save(path);
    EXPECT_NE(inodeOf(path), before);
    EXPECT_EQ(audioHash(path), audio);

    Json probe = ffprobe(path);
    EXPECT_EQ(probe["format"]["tags"]["title"], "Peer test — título ✓");
    EXPECT_EQ(probe["format"]["tags"]["artist"], "Peer Artist");
    EXPECT_EQ(probe["format"]["tags"]["album"], "Peer Album");
    EXPECT_EQ(probe["format"]["tags"]["comment"], "Peer comment");
    // Must be an ASSERT, since the lines below index both chapters.
    ASSERT_EQ(probe["chapters"].size(), 2u);
    EXPECT_EQ(probe["chapters"][0]["tags"]["title"], "Opening");
    // ffprobe prints times in seconds with six decimals, so 2000 ms appears this way.
    EXPECT_EQ(probe["chapters"][1]["end_time"], "2.000000");
    if (withMutagen) {
        const Json tags = mutagen(path);
        EXPECT_EQ(tags["version"], file.id3->writeMajor());
        EXPECT_EQ(tags["title"], "Peer test — título ✓");
        EXPECT_EQ(tags["comment"], "Peer comment");
        // The episode description is stored as the unsynchronised lyrics frame, which is where
        // mutagen finds it.
        EXPECT_EQ(tags["lyrics"], std::string(3000, 'd'));
        EXPECT_EQ(tags["url"], "https://example.com/peer");
        EXPECT_EQ(tags["podcast"], true);
        // One pair of media type and hash: exactly one front cover, with its bytes unchanged.
        EXPECT_EQ(tags["cover"], Json::parse(R"([["image/png", ")" + coverHash + R"("]])"));
        EXPECT_EQ(tags["chapters"], Json::parse(R"([[0, 1000, "Opening", "https://example.com/c1"],
                                  [1000, 2000, "Middle", null]])"));
    }

    // In place: the rewrite left padding, so a small edit fits.
    TaggedFile again = readFrom(path);
    // Starts from a fresh read, because the record used for the rewrite describes the old tag
    // region. The new title is shorter, so it fits.
    again.tags.title = "Second";
    ASSERT_TRUE(ID3::inPlacePatch(again, test::readFile(path)));
    const ino_t rewritten = inodeOf(path);
    const auto size = fs::file_size(path);
    again.save(path);
    EXPECT_EQ(inodeOf(path), rewritten);
    EXPECT_EQ(fs::file_size(path), size);
    EXPECT_EQ(audioHash(path), audio);
    EXPECT_EQ(ffprobe(path)["format"]["tags"]["title"], "Second");
    if (withMutagen) {
        EXPECT_EQ(mutagen(path)["title"], "Second");
    }

    // In place with the ID3v1 trailer switched.
    const TaggedFile trailer = readFrom(path);
    // Some samples may have the trailer and others not, so the test flips whatever is there.
    const bool writeV1 = !trailer.id3->hasV1;
    trailer.save(path, {.writeV1 = writeV1});
    EXPECT_EQ(inodeOf(path), rewritten);
    // An ID3v1 tag is 128 bytes at the end of the file: the save adds or cuts just those and
    // leaves the inode alone.
    EXPECT_EQ(fs::file_size(path), writeV1 ? size + 128 : size - 128);
    EXPECT_EQ(audioHash(path), audio);
    EXPECT_EQ(readFrom(path).id3->hasV1, writeV1);
}

INSTANTIATE_TEST_SUITE_P(SampleFiles, SavePeers, ::testing::ValuesIn(mp3Fixtures),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "mp3-kid3.mp3" becomes "mp3_kid3". Names must stay
                             // distinct after this change.
                             std::string name = fs::path(info.param).stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
