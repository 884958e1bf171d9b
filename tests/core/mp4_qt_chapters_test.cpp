// Writing chapters as a QuickTime chapter track next to the Nero list: our reader and ffprobe
// read it back, the audio samples stay byte for byte, and saving again changes nothing.
#include "mp4/mp4.h"
#include "mp4_builder.h"
#include "mp4_samples.h"
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

using namespace vellumark;
using namespace vellumark::test;
using namespace vellumark::test::mp4;
using MP4::AtomPtr;
namespace fs = std::filesystem;

namespace {

// The ends are left open and the titles mix two-, three- and four-byte UTF-8 characters, so a
// length counted in characters instead of bytes would show. The starts give sample durations of
// 400 and 500 ms, with the remainder of the file going to the last chapter.
const Chapters someChapters = {ChapterMark(0, std::nullopt, "Anfang \u2013 Caf\u00E9"),
                               ChapterMark(400, std::nullopt, "Mitte \U0001F399"),
                               ChapterMark(900, std::nullopt, "Ende \u2713")};

// The record is taken by value, so the caller's copy keeps its own chapters. The MP4 state read
// from the source file stays in the result, so a save still knows about a chapter track that was
// there before.
TaggedFile withChapters(TaggedFile file, Chapters chapters) {
    file.tags.chapters = std::move(chapters);
    return file;
}

// Calls to MP4::write that leave this argument out use the default options; comparing the two
// shows what the option itself adds.
const SaveOptions writing{.quickTimeChapters = SaveOptions::QuickTimeChapters::write};

// The file with its Nero list renamed "free" (same size), so peers see only the track.
Bytes withoutNeroList(Bytes file) {
    // The file must have a movie, since the result is used without a check. Limiting the search to
    // the movie's bytes keeps audio data that happens to contain the same four letters from being
    // hit.
    const auto moov = MP4::firstTopLevel(file, "moov");
    const std::string_view type = "chpl";
    const auto begin = file.begin() + moov->start;
    const auto found = std::search(begin, begin + moov->size, type.begin(), type.end());
    EXPECT_NE(found, begin + moov->size) << "no chpl";
    // Overwriting four bytes in place shifts nothing, so the chunk offsets stay valid. If the list
    // is missing, the test is marked as failed and the file comes back unchanged.
    if (found != begin + moov->size) std::copy_n("free", 4, found);
    return file;
}

std::vector<std::string> topLevelTypes(ByteView file) {
    std::vector<std::string> types;
    // File order is kept, so a comparison checks where the atoms stand as well as which ones
    // exist.
    for (const MP4::TopLevel& entry : MP4::topLevel(file)) types.push_back(entry.type);
    return types;
}

bool hasChapterTrack(ByteView file) {
    return MP4::read(file).mp4->quickTimeChapters.has_value();
}

// Start and title of each chapter ffprobe lists.
std::vector<std::pair<double, std::string>> probedChapters(const fs::path& path) {
    std::vector<std::pair<double, std::string>> found;
    // The start times arrive as strings in seconds, hence the conversion with std::stod. The
    // doubles can be compared exactly: "0.400000" parses to the same nearest double that 400 /
    // 1000.0 yields.
    const nlohmann::json probed = probe(path);
    for (const auto& chapter : probed["chapters"])
        found.emplace_back(std::stod(chapter["start_time"].get<std::string>()),
                           chapter["tags"]["title"].get<std::string>());
    return found;
}

// Brings our millisecond marks into the form probedChapters returns, so 900 becomes 0.9. The ends
// are dropped.
std::vector<std::pair<double, std::string>> startsAndTitles(const Chapters& chapters) {
    std::vector<std::pair<double, std::string>> list;
    for (const ChapterMark& mark : chapters)
        list.emplace_back(static_cast<double>(mark.start) / 1000.0, mark.title);
    return list;
}

bool haveFFmpeg() {
    // The shell's && makes the command fail as soon as one of the three tools is missing, so a
    // partial installation also leads to a skipped test.
    return commandOutput("command -v ffmpeg && command -v ffprobe && command -v sha256sum")
        .has_value();
}

// Gives the absolute file positions of the audio chunks. Equal sample bytes can still hide a move;
// equal offsets show that the audio stayed in place.
std::vector<std::uint64_t> soundChunkOffsets(ByteView file) {
    std::vector<std::uint64_t> offsets;
    for (const AtomPtr& track : tracksOf(*movieOf(file)))
        if (handlerOf(*track) == "soun") {
            const AtomPtr stbl = track->path("mdia", "minf", "stbl");
            // A track stores its offsets in a 32-bit or a 64-bit table, and the entry width
            // follows from the type found.
            const AtomPtr table = stbl->child("stco") ? stbl->child("stco") : stbl->child("co64");
            const std::size_t width = table->type == "stco" ? 4 : 8;
            // The payload starts with four bytes of version and flags and the count at 4; the
            // entries begin at 8. Entry 2 is therefore at 8 + 4 * 2 = 16 in "stco" and at 8 + 8 *
            // 2 = 24 in "co64".
            for (std::uint32_t k = 0; k < MP4::u32(table->payload, 4); ++k)
                offsets.push_back(width == 4 ? MP4::u32(table->payload, 8 + 4 * k)
                                             : vellumark::be64(table->payload, 8 + 8 * k));
        }
    return offsets;
}

} // namespace

// Every sample file: with and without a chapter track, movie first and last, with and without
// free space after the movie.
TEST(MP4QuickTimeChapters, EverySampleFileGetsATrackThatReadsBackAndLeavesTheAudio) {
    for (const auto& path : mp4SampleFiles()) {
        SCOPED_TRACE(path.filename().string());
        const Bytes original = readFile(path);
        const TaggedFile read = MP4::read(original);
        // This record keeps the state of the original file even when it is later saved over the
        // written one, which is how the repeated save below covers a record that has not been read
        // again.
        const TaggedFile edited = withChapters(read, someChapters);
        const Bytes written = MP4::write(edited, original, writing);

        const TaggedFile reread = MP4::read(written);
        // The marks have no ends, so both sides are normalized with the same duration before they
        // are compared. The Nero list read back is expected to be in that form already.
        const Chapters expected = normalized(someChapters, read.duration);
        // Must stop the test here, because the next line dereferences the optional.
        ASSERT_TRUE(reread.mp4->quickTimeChapters);
        EXPECT_EQ(normalized(*reread.mp4->quickTimeChapters, read.duration), expected);
        EXPECT_EQ(reread.tags.chapters, expected);
        EXPECT_EQ(MP4::chapterTrackIDs(*movieOf(written)).size(), 1u);
        // Compares the samples' contents, not their positions: the audio may move when the movie
        // grows, as long as the chunk offsets follow it.
        EXPECT_EQ(samplesOf(written, "soun"), samplesOf(original, "soun"));

        // Saving again, the same record or the one read back, gives the same bytes.
        EXPECT_EQ(MP4::write(edited, written, writing), written);
        EXPECT_EQ(MP4::write(reread, written, writing), written);

        // Without chapters and without a track to remove, the option changes nothing.
        if (!read.mp4->quickTimeChapters) {
            // Files that came with a chapter track are left out, since an empty chapter list makes
            // the writer remove that track and the two results would differ.
            const TaggedFile none = withChapters(read, {});
            EXPECT_EQ(MP4::write(none, original, writing), MP4::write(none, original));
        }
    }
}

TEST(MP4QuickTimeChapters, FFprobeReadsTheTrackAndTheDecodedAudioIsTheSame) {
    if (!haveFFmpeg()) GTEST_SKIP() << "ffmpeg or ffprobe is missing";
    TemporaryFolder folder;
    for (const auto& path : mp4SampleFiles()) {
        SCOPED_TRACE(path.filename().string());
        const fs::path target = folder / path.filename().string();
        const Bytes original = readFile(path);
        const TaggedFile read = MP4::read(original);
        // With the Nero list hidden, the chapters ffprobe reports must come from the track.
        // Otherwise a broken track could go unnoticed behind a good list.
        writeFile(target,
                  withoutNeroList(MP4::write(withChapters(read, someChapters), original, writing)));
        EXPECT_EQ(probedChapters(target), startsAndTitles(normalized(someChapters, read.duration)));
        EXPECT_EQ(decodedAudioHash(target), decodedAudioHash(path));
    }
}

TEST(MP4QuickTimeChapters, TheTrackIsADisabledTextTrackWithOneSamplePerChapter) {
    const Bytes original = readFile(fixturePath("m4a-ffmpeg-faststart.m4a"));
    const Bytes written =
        MP4::write(withChapters(MP4::read(original), someChapters), original, writing);
    const AtomPtr moov = movieOf(written);
    const auto tracks = tracksOf(*moov);
    // The tracks are indexed below, so a different count has to end the test. The new track is
    // expected after the existing one.
    ASSERT_EQ(tracks.size(), 2u);
    const AtomPtr sound = tracks[0], text = tracks[1];
    const std::uint32_t id = MP4::trackID(*text);
    EXPECT_EQ(id, MP4::trackID(*sound) + 1);
    // The link runs from the audio to the chapters: the sound track's "chap" reference holds the
    // text track's identifier as its single entry.
    EXPECT_EQ(sound->path("tref", "chap")->payload, mp4::be32(id));
    // Offset 96 of a version 0 movie header is the next free track identifier. It has to be above
    // the new track's, or a later added track could get the same one.
    EXPECT_GT(MP4::u32(moov->child("mvhd")->payload, 96), id);

    EXPECT_EQ(text->child("tkhd")->payload.size(), 84u);
    EXPECT_EQ(MP4::u32(text->child("tkhd")->payload, 0), 0u); // version 0, flags 0
    // Offset 12 of a version 0 media header is the time scale. At 1000 units per second the sample
    // durations are plain milliseconds.
    EXPECT_EQ(MP4::u32(text->path("mdia", "mdhd")->payload, 12), 1000u);
    EXPECT_EQ(handlerOf(*text), "text");
    const AtomPtr gmhd = text->path("mdia", "minf", "gmhd");
    ASSERT_TRUE(gmhd);
    // "gmin" (16 bytes) and "text" (a 36-byte matrix).
    EXPECT_EQ(MP4::typeString(gmhd->payload, 4), "gmin");
    // The first atom takes 8 + 16 = 24 bytes, so the second one's size is at 24 and its type at
    // 28. With its 8-byte header and the matrix it adds the 44 bytes checked next.
    EXPECT_EQ(MP4::typeString(gmhd->payload, 28), "text");
    EXPECT_EQ(gmhd->payload.size(), 24u + 44u);
    const AtomPtr stbl = text->path("mdia", "minf", "stbl");
    // Version and flags, the entry count and the entry's size come first, four bytes each, which
    // puts the type of the first entry at 12.
    EXPECT_EQ(MP4::typeString(stbl->child("stsd")->payload, 12), "text");
    // stts: 400 ms, 500 ms, then the rest of the file's duration.
    const ByteView stts = stbl->child("stts")->payload;
    // Entries are pairs of sample count and duration starting at 8, so the durations are at 12, 20
    // and 28. The last one depends on the fixture's length and is not checked.
    ASSERT_EQ(MP4::u32(stts, 4), 3u);
    EXPECT_EQ(MP4::u32(stts, 12), 400u);
    EXPECT_EQ(MP4::u32(stts, 20), 500u);

    // The samples sit in an "mdat" of their own right after the movie.
    const auto atoms = MP4::topLevel(written);
    const auto movie = std::find_if(atoms.begin(), atoms.end(), [](const MP4::TopLevel& entry) {
        return entry.type == "moov";
    });
    // Guards the access to the atom after the movie.
    ASSERT_NE(movie + 1, atoms.end());
    EXPECT_EQ((movie + 1)->type, "mdat");
    // The first chunk offset, at 8 behind the count, must point past the 8-byte header of the new
    // "mdat", to the first byte of its content.
    EXPECT_EQ(MP4::u32(stbl->child("stco")->payload, 8),
              static_cast<std::uint64_t>((movie + 1)->start + 8));
    const std::string title = "Mitte \U0001F399";
    // A sample is a 16-bit length in bytes, the text without a terminator, and a 12-byte atom.
    // This title has 6 + 4 = 10 bytes, so the whole sample has 2 + 10 + 12 = 24.
    const Bytes second = concat({mp4::be16(static_cast<std::uint16_t>(title.size())),
                                 bytesOf(title), mp4::be32(12), bytesOf("encd"), mp4::be32(0x100)});
    // The first and last samples are taken from the written file itself, so this checks that there
    // is one text track with three samples and that the middle one has exactly these bytes.
    EXPECT_EQ(samplesOf(written, "text"),
              (std::vector<std::vector<Bytes>>{
                  {samplesOf(written, "text")[0][0], second, samplesOf(written, "text")[0][2]}}));
}

// ffmpeg puts the chapter samples among the audio: those bytes stay, unreferenced, since
// removing them would move the audio.
TEST(MP4QuickTimeChapters, ATrackAmongTheAudioIsReplacedUnderItsIdentifier) {
    const Bytes original = readFile(fs::path(VELLUMARK_TEST_DATA) / "m4b-ffmpeg-qtchapters.m4b");
    const TaggedFile read = MP4::read(original);
    const Bytes written = MP4::write(withChapters(read, someChapters), original, writing);
    const auto before = tracksOf(*movieOf(original)), after = tracksOf(*movieOf(written));
    ASSERT_EQ(after.size(), before.size());
    // Keeping the identifier means the sound track's reference to the chapters still fits after
    // the replacement.
    EXPECT_EQ(MP4::trackID(*after[1]), MP4::trackID(*before[1]));
    EXPECT_EQ(MP4::chapterTrackIDs(*movieOf(written)), MP4::chapterTrackIDs(*movieOf(original)));
    // The media data up to the movie is untouched, the new samples follow the movie.
    const auto movie = MP4::firstTopLevel(original, "moov");
    // This works because the movie comes after the media data in this file: the movie can change
    // its size without moving anything in front of it.
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + movie->start, written.begin()));
    EXPECT_EQ(topLevelTypes(written),
              (std::vector<std::string>{"ftyp", "free", "mdat", "moov", "mdat"}));
}

TEST(MP4QuickTimeChapters, ATrackWrittenBeforeIsReplacedWithItsMediaData) {
    const Bytes original = readFile(fixturePath("m4a-ffmpeg-faststart.m4a"));
    const TaggedFile read = MP4::read(original);
    const Bytes first = MP4::write(withChapters(read, someChapters), original, writing);
    const Chapters two = {ChapterMark(0, std::nullopt, "One"),
                          ChapterMark(500, std::nullopt, "Two")};
    // The second save starts from the record read back from the first result, as a user editing a
    // file saved earlier would.
    const Bytes second = MP4::write(withChapters(MP4::read(first), two), first, writing);

    EXPECT_EQ(normalized(*MP4::read(second).mp4->quickTimeChapters, read.duration),
              normalized(two, read.duration));
    const std::vector<std::string> types = topLevelTypes(second);
    // One "mdat" holds the audio and one the new chapter samples. If the earlier samples had been
    // left behind there would be three.
    EXPECT_EQ(std::count(types.begin(), types.end(), "mdat"), 2);
    EXPECT_EQ(samplesOf(second, "soun"), samplesOf(original, "soun"));
    // The movie shrank: free space took the difference and the audio stayed where it was.
    EXPECT_EQ(soundChunkOffsets(second), soundChunkOffsets(first));
    // Fewer and shorter chapters need less room in the movie and in their own media data, yet the
    // file keeps its length because free space fills what is left.
    EXPECT_EQ(second.size(), first.size());
}

TEST(MP4QuickTimeChapters, NoChaptersRemoveTheTrackAndItsReference) {
    const Bytes faststart = readFile(fixturePath("m4a-ffmpeg-faststart.m4a"));
    const Bytes ours =
        MP4::write(withChapters(MP4::read(faststart), someChapters), faststart, writing);
    const Bytes ffmpegs = readFile(fs::path(VELLUMARK_TEST_DATA) / "m4b-ffmpeg-qtchapters.m4b");
    // Covers both layouts: chapter samples in an "mdat" of their own, and samples interleaved with
    // the audio, which cannot be cut out.
    for (const Bytes* original : {&ours, &ffmpegs}) {
        const Bytes cleared =
            MP4::write(withChapters(MP4::read(*original), {}), *original, writing);
        EXPECT_FALSE(hasChapterTrack(cleared));
        EXPECT_TRUE(MP4::chapterTrackIDs(*movieOf(cleared)).empty());
        for (const AtomPtr& track : tracksOf(*movieOf(cleared))) {
            EXPECT_NE(handlerOf(*track), "text");
            // The reference atom has to go with the track, or the sound track would point to an
            // identifier that no longer exists.
            EXPECT_FALSE(track->child("tref"));
        }
        EXPECT_TRUE(MP4::read(cleared).tags.chapters.empty());
        EXPECT_EQ(samplesOf(cleared, "soun"), samplesOf(*original, "soun"));
    }
    // Our own sample data goes with the track.
    const Bytes cleared = MP4::write(withChapters(MP4::read(ours), {}), ours, writing);
    // One "mdat" is left, the audio, and the room the movie no longer needs has become free space
    // between the two.
    EXPECT_EQ(topLevelTypes(cleared), (std::vector<std::string>{"ftyp", "moov", "free", "mdat"}));
}

// More chapters than a Nero list holds and titles longer than its 255 bytes: the track keeps
// them all, up to the 65535 bytes a sample's text can have, cut at a whole character.
TEST(MP4QuickTimeChapters, ThreeHundredChaptersWithLongTitles) {
    Chapters chapters;
    for (int i = 0; i < 300; ++i) {
        std::string title = "Kapitel " + std::to_string(i + 1) + ": ";
        while (title.size() < 400) title += "\u00DCberl\u00E4nge \u2713 \U0001F399\uFE0F ";
        // The starts are 5 ms apart, from 0 to 1495, so each chapter has a start of its own.
        chapters.emplace_back(i * 5, std::nullopt, title);
    }
    // 35000 characters of two bytes each make 70000 bytes, more than the 16-bit length field of a
    // sample can express.
    std::string longest;
    for (int i = 0; i < 35000; ++i) longest += "\u00E9";
    chapters.back().title = longest;

    const fs::path path = fixturePath("m4a-ffmpeg-faststart.m4a");
    const Bytes original = readFile(path);
    const TaggedFile edited = withChapters(MP4::read(original), chapters);
    const Bytes written = MP4::write(edited, original, writing);
    const TaggedFile reread = MP4::read(written);

    Chapters expected = normalized(chapters, edited.duration);
    // A cut at 65535 would split a two-byte character, so the text ends one byte earlier: 65534
    // bytes are 32767 whole characters.
    expected.back().title = longest.substr(0, 65534);
    EXPECT_EQ(normalized(*reread.mp4->quickTimeChapters, edited.duration), expected);
    // The general chapter list comes from the Nero list here and stops at 255 entries, while the
    // track's own list above still has all 300.
    EXPECT_EQ(reread.tags.chapters.size(), 255u);
    // The shortened Nero list and the cut title must come out the same again, so saving the full
    // record a second time changes nothing.
    EXPECT_EQ(MP4::write(edited, written, writing), written);
    EXPECT_EQ(samplesOf(written, "soun"), samplesOf(original, "soun"));

    // The skip comes this late so that the checks above also run where the tools are missing.
    if (!haveFFmpeg()) GTEST_SKIP() << "ffmpeg or ffprobe is missing";
    TemporaryFolder folder;
    writeFile(folder / "many.m4a", withoutNeroList(written));
    EXPECT_EQ(probedChapters(folder / "many.m4a"), startsAndTitles(expected));
}
