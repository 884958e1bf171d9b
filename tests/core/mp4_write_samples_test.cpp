// Writing the MP4 sample files made by other tools: read, edit, write and read again; the
// media data must stay intact wherever the movie atom lies.
#include "mp4/mp4.h"
#include "mp4_builder.h"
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
namespace fs = std::filesystem;

namespace {

AtomPtr movieOf(ByteView bytes) {
    const auto entry = MP4::firstTopLevel(bytes, "moov");
    if (!entry) return nullptr;
    return MP4::parse(bytes, "moov", static_cast<std::size_t>(MP4::contentStart(bytes, *entry)),
                      static_cast<std::size_t>(entry->start + entry->size), false);
}

std::vector<AtomPtr> tracksOf(const MP4::Atom& moov) {
    std::vector<AtomPtr> tracks;
    for (const AtomPtr& node : *moov.children)
        if (node->type == "trak") tracks.push_back(node);
    return tracks;
}

// The bytes of every sample of every track, found through the sample tables (sizes,
// sample-to-chunk runs and chunk offsets), so a moved chunk offset shows as changed samples.
std::vector<std::vector<Bytes>> samplesOf(ByteView file) {
    std::vector<std::vector<Bytes>> result;
    const AtomPtr moov = movieOf(file);
    for (const AtomPtr& track : tracksOf(*moov)) {
        const AtomPtr stbl = track->path("mdia", "minf", "stbl");
        const ByteView stsz = stbl->child("stsz")->payload;
        const ByteView stsc = stbl->child("stsc")->payload;
        std::vector<std::uint64_t> offsets;
        if (const AtomPtr stco = stbl->child("stco"))
            for (std::uint32_t k = 0; k < MP4::u32(stco->payload, 4); ++k)
                offsets.push_back(MP4::u32(stco->payload, 8 + 4 * k));
        else if (const AtomPtr co64 = stbl->child("co64"))
            for (std::uint32_t k = 0; k < MP4::u32(co64->payload, 4); ++k)
                offsets.push_back(be64(co64->payload, 8 + 8 * k));

        const std::uint32_t common = MP4::u32(stsz, 4), count = MP4::u32(stsz, 8);
        std::vector<Bytes> samples;
        for (std::size_t chunk = 1; chunk <= offsets.size(); ++chunk) {
            std::uint32_t perChunk = 0;
            for (std::uint32_t e = 0; e < MP4::u32(stsc, 4); ++e)
                if (MP4::u32(stsc, 8 + 12 * e) <= chunk) perChunk = MP4::u32(stsc, 12 + 12 * e);
            std::uint64_t at = offsets[chunk - 1];
            for (std::uint32_t s = 0; s < perChunk && samples.size() < count; ++s) {
                const std::uint32_t size =
                    common ? common
                           : MP4::u32(stsz, 12 + 4 * static_cast<std::uint32_t>(samples.size()));
                EXPECT_TRUE(fits(file, at, size)) << "sample outside the file";
                const ByteView bytes = slice(file, at, at + size);
                samples.emplace_back(bytes.begin(), bytes.end());
                at += size;
            }
        }
        EXPECT_EQ(samples.size(), count);
        result.push_back(std::move(samples));
    }
    return result;
}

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

std::string decodedAudioHash(const fs::path& path) {
    return commandOutput("ffmpeg -v error -i " + shellQuoted(path) +
                         " -map 0:a -f s16le - | sha256sum")
        .value_or("ffmpeg failed");
}

// Packet hashes of the audio and data (chapter text) streams, not of embedded covers.
std::string packetHashes(const fs::path& path) {
    return commandOutput("ffmpeg -v error -i " + shellQuoted(path) +
                         " -map 0 -c copy -f streamhash - | grep -v ',v,'")
        .value_or("ffmpeg failed");
}

nlohmann::json probe(const fs::path& path) {
    const auto out = commandOutput(
        "ffprobe -v error -print_format json -show_format -show_chapters " + shellQuoted(path));
    return out ? nlohmann::json::parse(*out) : nlohmann::json();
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
