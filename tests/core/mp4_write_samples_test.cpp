// Writing the MP4 sample files made by other tools: read, edit, write and read again; the
// media data must stay intact wherever the movie atom lies.
#include "mp4/mp4.h"
#include "mp4_builder.h"
#include "mp4_samples.h"
#include "records/vellumark_error.h"
#include "tagged_file/tagged_file.h"
#include "test_support.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

using namespace vellumark;
using namespace vellumark::test;
using MP4::AtomPtr;
using test::mp4::decodedAudioHash;
using test::mp4::movieOf;
using test::mp4::probe;
using test::mp4::samplesOf;
using test::mp4::tracksOf;
namespace fs = std::filesystem;

namespace {

// What reading the written file must give: the edited record, with chapters in canonical form
// and without the url (MP4 files have no place for it).
Tags expectedAfterWrite(const TaggedFile& edited) {
    Tags tags = edited.tags;
    tags.url.clear();
    if (!tags.chapters.empty()) tags.chapters = normalized(tags.chapters, edited.duration);
    return tags;
}

// A larger record: long title, new texts, track, chapters (kept when the file has some).
TaggedFile grown(TaggedFile file) {
    file.tags.title = "Edited title \u2713 " + std::string(300, 'x');
    file.tags.artist = "New Host";
    file.tags.keywords = "one, two";
    file.tags.track = "4/9";
    file.tags.url = "https://example.com/not-stored";
    if (file.tags.chapters.empty())
        file.tags.chapters = {ChapterMark(0, std::nullopt, "Start"),
                              ChapterMark(400, std::nullopt, "Middle \u00E9")};
    return file;
}

// A smaller record: one short title and one chapter, nothing else of ours but the cover (a
// removed cover would let a further image of the file take its place on the next read).
TaggedFile shrunk(TaggedFile file) {
    Tags tags;
    tags.title = "T";
    tags.chapters = {ChapterMark(0, std::nullopt, "Only")};
    tags.artwork = file.tags.artwork;
    file.tags = tags;
    return file;
}

void expectRoundTrip(const TaggedFile& edited, ByteView before, ByteView after) {
    const TaggedFile reread = MP4::read(after);
    EXPECT_EQ(reread.tags, expectedAfterWrite(edited));
    EXPECT_EQ(reread.duration, edited.duration);
    ASSERT_TRUE(reread.mp4);
    EXPECT_EQ(reread.mp4->rawItems, edited.mp4->rawItems);
    EXPECT_FALSE(reread.mp4->hasQuickTimeChapters);
    EXPECT_EQ(samplesOf(after), samplesOf(before));
}

} // namespace

TEST(MP4WriteSamples, EverySampleRoundTripsGrowingAndShrinking) {
    const auto samples = mp4SampleFiles();
    EXPECT_GE(samples.size(), 10u);
    for (const auto& path : samples) {
        SCOPED_TRACE(path.filename().string());
        const Bytes original = readFile(path);
        const TaggedFile read = MP4::read(original);

        const TaggedFile bigger = grown(read);
        const Bytes first = MP4::write(bigger, original);
        expectRoundTrip(bigger, original, first);

        const TaggedFile smaller = shrunk(MP4::read(first));
        const Bytes second = MP4::write(smaller, first);
        expectRoundTrip(smaller, original, second);

        // Writing the record as read changes nothing a reader sees.
        const Bytes same = MP4::write(read, original);
        TaggedFile again = MP4::read(same);
        EXPECT_EQ(again.tags, read.tags);
        EXPECT_EQ(samplesOf(same), samplesOf(original));
    }
}

TEST(MP4WriteSamples, ChapterTrackStaysAndGainsANeroList) {
    for (const char* name : {"m4b-ffmpeg-qtchapters.m4b", "m4b-ffmpeg-co64.m4b"}) {
        SCOPED_TRACE(name);
        const Bytes original = readFile(fs::path(VELLUMARK_TEST_DATA) / name);
        const TaggedFile read = MP4::read(original);
        ASSERT_EQ(read.tags.chapters.size(), 3u);

        TaggedFile edited = read;
        edited.tags.title = "A different title";
        const Bytes written = MP4::write(edited, original);
        const TaggedFile reread = MP4::read(written);
        EXPECT_EQ(reread.tags.chapters, read.tags.chapters);
        EXPECT_FALSE(reread.mp4->hasQuickTimeChapters);
        EXPECT_TRUE(movieOf(written)->path("udta", "chpl"));
        // The chapter track reads the same on its own: its samples did not move.
        const AtomPtr withoutList = movieOf(written);
        std::erase_if(*withoutList->child("udta")->children,
                      [](const AtomPtr& node) { return node->type == "chpl"; });
        const auto track = MP4::quickTimeChapters(*withoutList, written);
        ASSERT_TRUE(track);
        EXPECT_EQ(normalized(*track, read.duration), read.tags.chapters);

        // Without chapters the Nero list goes, and the track's chapters show again.
        TaggedFile cleared = reread;
        cleared.tags.chapters.clear();
        const TaggedFile third = MP4::read(MP4::write(cleared, written));
        EXPECT_EQ(third.tags.chapters, read.tags.chapters);
        EXPECT_TRUE(third.mp4->hasQuickTimeChapters);
    }
    // Where the movie lies after the media, the chapter track is byte for byte the same.
    const Bytes original = readFile(fs::path(VELLUMARK_TEST_DATA) / "m4b-ffmpeg-qtchapters.m4b");
    TaggedFile edited = MP4::read(original);
    edited.tags.title = "Another title";
    const auto before = tracksOf(*movieOf(original));
    const auto after = tracksOf(*movieOf(MP4::write(edited, original)));
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i]->serialized(), before[i]->serialized());
}

TEST(MP4WriteSamples, SavingWritesTheNewFileOnDisk) {
    TemporaryFolder folder;
    for (const auto& path : mp4SampleFiles()) {
        SCOPED_TRACE(path.filename().string());
        const fs::path target = folder / path.filename().string();
        fs::copy_file(path, target, fs::copy_options::overwrite_existing);
        const Bytes original = readFile(target);
        const TaggedFile edited = grown(TaggedFile::read(original, target.filename().string()));
        edited.save(target);
        EXPECT_EQ(readFile(target), MP4::write(edited, original));
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()),
              static_cast<long>(mp4SampleFiles().size()));
}

TEST(MP4WriteSamples, AFailedWriteLeavesTheFileAlone) {
    using namespace vellumark::test::mp4;
    TemporaryFolder folder;
    const fs::path target = folder / "big-offsets.m4a";
    const Bytes original =
        concat({ftyp(),
                movie({mvhd(1000, 5000), track(1, 1000, container("stbl", {stco({0xFFFFFFF0u})}))}),
                atom("mdat", Bytes(16, 0))});
    writeFile(target, original);
    TaggedFile edited = TaggedFile::read(original, "big-offsets.m4a");
    edited.tags.title = "Grows the movie";
    try {
        edited.save(target);
        ADD_FAILURE() << "saved";
    } catch (const VellumarkError& error) {
        EXPECT_EQ(error.message(),
                  "The file is too large to grow its metadata without 64-bit offsets.");
    }
    EXPECT_EQ(readFile(target), original);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// --- Checks by other tools: ffprobe, ffmpeg and mutagen read the saved files. ---

namespace {

bool haveTools() {
    return commandOutput("command -v ffmpeg && command -v ffprobe") &&
           commandOutput("/usr/bin/python3 -c 'import mutagen.mp4' 2>/dev/null");
}

// Packet hashes of the audio and data (chapter text) streams, not of embedded covers.
std::string packetHashes(const fs::path& path) {
    return commandOutput("ffmpeg -v error -i " + shellQuoted(path) +
                         " -map 0 -c copy -f streamhash - | grep -v ',v,'")
        .value_or("ffmpeg failed");
}

// The items as mutagen sees them: key to list of values, bytes as hexadecimal text.
nlohmann::json mutagenItems(const fs::path& path) {
    const auto out =
        commandOutput("/usr/bin/python3 -c 'import sys, json, mutagen.mp4\n"
                      "m = mutagen.mp4.MP4(sys.argv[1])\n"
                      "show = lambda v: bytes(v).hex() if isinstance(v, bytes) else str(v)\n"
                      "print(json.dumps({k: [show(v) for v in vs] for k, vs in (m.tags or "
                      "{}).items() for vs in [vs if isinstance(vs, list) else [vs]]}))' " +
                      shellQuoted(path));
    return out ? nlohmann::json::parse(*out) : nlohmann::json();
}

} // namespace

TEST(MP4WriteSamples, OtherToolsReadTheSavedFiles) {
    if (!haveTools()) GTEST_SKIP() << "ffmpeg, ffprobe or mutagen is missing";
    TemporaryFolder folder;
    for (const auto& path : mp4SampleFiles()) {
        SCOPED_TRACE(path.filename().string());
        const fs::path target = folder / path.filename().string();
        fs::copy_file(path, target, fs::copy_options::overwrite_existing);
        const std::string audioBefore = decodedAudioHash(target);
        const std::string packetsBefore = packetHashes(target);
        const nlohmann::json itemsBefore = mutagenItems(target);

        const TaggedFile edited =
            grown(TaggedFile::read(readFile(target), target.filename().string()));
        edited.save(target);

        EXPECT_EQ(decodedAudioHash(target), audioBefore);
        EXPECT_EQ(packetHashes(target), packetsBefore);

        const nlohmann::json probed = probe(target);
        ASSERT_TRUE(probed.contains("format"));
        EXPECT_EQ(probed["format"]["tags"]["title"], edited.tags.title);
        const Chapters chapters = normalized(edited.tags.chapters, edited.duration);
        ASSERT_EQ(probed["chapters"].size(), chapters.size());
        for (std::size_t i = 0; i < chapters.size(); ++i) {
            EXPECT_EQ(probed["chapters"][i]["tags"]["title"], chapters[i].title);
            EXPECT_DOUBLE_EQ(std::stod(probed["chapters"][i]["start_time"].get<std::string>()),
                             static_cast<double>(chapters[i].start) / 1000.0);
        }

        const nlohmann::json itemsAfter = mutagenItems(target);
        EXPECT_EQ(itemsAfter["\u00A9nam"], nlohmann::json::array({edited.tags.title}));
        EXPECT_EQ(itemsAfter["\u00A9ART"], nlohmann::json::array({"New Host"}));
        EXPECT_EQ(itemsAfter["trkn"], nlohmann::json::array({"(4, 9)"}));
        // Every item survives (a numeric genre comes back as text, a false podcast flag is
        // not written); freeform values are unchanged.
        std::set<std::string> keysBefore, keysAfter;
        for (const auto& [key, values] : itemsBefore.items())
            if (key != "pcst" || values != nlohmann::json::array({"False"}))
                keysBefore.insert(key == "gnre" ? "\u00A9gen" : key);
        keysBefore.insert({"\u00A9nam", "\u00A9ART", "keyw", "trkn"});
        for (const auto& [key, values] : itemsAfter.items()) keysAfter.insert(key);
        EXPECT_EQ(keysAfter, keysBefore);
        for (const auto& [key, values] : itemsBefore.items())
            if (key.starts_with("----")) {
                EXPECT_EQ(itemsAfter[key], values) << key;
            }
    }
}
