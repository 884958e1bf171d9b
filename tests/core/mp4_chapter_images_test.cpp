// Chapter pictures and links in an MP4: the QuickTime chapter image track beside the text track,
// the "href" box of a text sample and the other boxes a sample holds, read, written, removed,
// and read by ffprobe.
#include "mp4/mp4.h"
#include "mp4_builder.h"
#include "mp4_samples.h"
#include "records/vellumark_error.h"
#include "tagged_file/tagged_file.h"
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

using namespace vellumark;
using namespace vellumark::test;
using namespace vellumark::test::mp4;
using MP4::AtomPtr;
namespace fs = std::filesystem;

namespace {

// Both pictures are loaded once for the whole program and serve as the reference bytes: picturesOf
// recognises artwork by comparing it with them byte for byte, so a picture that was re-encoded or
// cut would not pass for either.
const Bytes jpeg = fixture("cover-blue.jpg"); // 16 x 16
const Bytes png = fixture("cover-red.png");   // 16 x 16

// Samples of one track, each in a chunk of its own.
struct Samples {
    // Runs parallel to `bytes`: sampleTable reads durations[i] for each sample, so this vector
    // must be at least as long.
    std::vector<std::uint32_t> durations; // milliseconds
    std::vector<Bytes> bytes;
};

// The sample table of `samples` whose bytes start at `at` in the file, one chunk each.
Bytes sampleTable(const Samples& samples, std::uint32_t at) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> times;
    std::vector<std::uint32_t> sizes, offsets;
    for (std::size_t i = 0; i < samples.bytes.size(); ++i) {
        times.push_back({1, samples.durations[i]});
        sizes.push_back(static_cast<std::uint32_t>(samples.bytes[i].size()));
        offsets.push_back(at);
        at += sizes.back();
    }
    const auto count = static_cast<std::uint32_t>(sizes.size());
    // The common size of 0 makes the size table count, and the single "stsc" entry puts one sample
    // into chunk 1 and every chunk after it, which is why there must be as many offsets as
    // samples.
    return container("stbl", {stts(times), stsz(0, count, sizes), stsc({{1, 1}}), stco(offsets)});
}

Bytes allBytes(const Samples& samples) {
    Bytes out;
    for (const Bytes& sample : samples.bytes) out = concat({out, sample});
    return out;
}

// ftyp, one "mdat" with the text samples and the pictures, then a movie whose image track (id 3,
// when there are pictures) comes before the sound track (id 1, which refers to `chap`) and the
// text track (id 2). `more` joins the movie after the tracks.
Bytes chapterFile(const Samples& text, const Samples& pictures, const Bytes& chap,
                  std::initializer_list<Bytes> more = {}) {
    const Bytes textBytes = allBytes(text);
    // Chunk offsets count from the start of the file, so the pictures begin where the text samples
    // end. The order inside "mdat" below has to match this sum.
    const std::uint32_t picturesAt = mediaStart() + static_cast<std::uint32_t>(textBytes.size());
    const Bytes sound =
        handledTrack(1, "soun", container("stbl", {stts({}), stsz(0, 0), stsc({}), stco({})}),
                     container("tref", {atom("chap", chap)}));
    // Without pictures there is no track 3 at all, not an empty one; `chap` is written as given
    // and has to leave that id out by itself.
    const Bytes images = pictures.bytes.empty()
                             ? Bytes{}
                             : handledTrack(3, "vide", sampleTable(pictures, picturesAt));
    const Bytes moov = atom(
        "moov", concat({mvhd(1000, 1000), images, sound,
                        handledTrack(2, "text", sampleTable(text, mediaStart())), concat(more)}));
    // The movie comes last, so its size, which varies with the tracks and `more`, cannot move the
    // samples that the offsets point to.
    return concat({ftyp(), atom("mdat", concat({textBytes, allBytes(pictures)})), moov});
}

// The chapters start at 0, 400 and 900 ms, the sums of the durations before them.
const Samples threeTitles = {
    {400, 500, 100}, {sample(bytesOf("One")), sample(bytesOf("Two")), sample(bytesOf("Three"))}};

// An "href" box as Apple's tools write it, built here byte by byte.
Bytes hrefBox(std::uint16_t end, std::string_view url) {
    return atom(
        "href",
        concat({be16(0), be16(end), {static_cast<std::uint8_t>(url.size())}, bytesOf(url), {0}}));
}

// One style record for the characters 0 to 5, which is the whole of "Intro". Because it holds
// positions in the text, it means nothing once the title changes.
const Bytes styleBox =
    atom("styl", concat({be16(1), be16(0), be16(5), be16(1), {1, 12}, {0xFF, 0, 0, 0xFF}}));
const Bytes encodingBox = atom("encd", be32(0x100));

std::vector<std::string> titlesOf(const Chapters& chapters) {
    std::vector<std::string> titles;
    for (const ChapterMark& chapter : chapters) titles.push_back(chapter.title);
    return titles;
}

// Each chapter's picture: "jpeg", "png" or "" for none.
std::vector<std::string> picturesOf(const Chapters& chapters) {
    // Anything that is neither picture nor absent becomes "other", so damaged artwork shows up in
    // a failed comparison and is not mistaken for a chapter without a picture.
    std::vector<std::string> found;
    for (const ChapterMark& chapter : chapters) {
        if (!chapter.artwork)
            found.emplace_back();
        else if (copyOf(chapter.artwork->bytes()) == jpeg)
            found.emplace_back("jpeg");
        else if (copyOf(chapter.artwork->bytes()) == png)
            found.emplace_back("png");
        else
            found.emplace_back("other");
    }
    return found;
}

// Takes the file by value, so the caller's copy stays as it was read and can be the start of
// several different writes. Everything but the chapters is carried over.
TaggedFile withChapters(TaggedFile file, Chapters chapters) {
    file.tags.chapters = std::move(chapters);
    return file;
}

// A save with default options is the third case: it leaves existing chapter tracks as they are.
const SaveOptions writing{.quickTimeChapters = SaveOptions::QuickTimeChapters::write};
const SaveOptions removing{.quickTimeChapters = SaveOptions::QuickTimeChapters::remove};

// Three chapters: a JPEG and a link, no picture, a PNG.
Chapters picturedChapters() {
    Chapters chapters = {ChapterMark(0, std::nullopt, "Anfang", "https://example.com/a"),
                         ChapterMark(400, std::nullopt, "Mitte"),
                         ChapterMark(900, std::nullopt, "Ende")};
    chapters[0].artwork = Artwork(jpeg);
    chapters[2].artwork = Artwork(png);
    return chapters;
}

// Gives the first matching track in file order, or null when there is none; the tests also use the
// null to show that a track was removed.
AtomPtr trackWithHandler(ByteView file, std::string_view handler) {
    for (const AtomPtr& track : tracksOf(*movieOf(file)))
        if (handlerOf(*track) == handler) return track;
    return nullptr;
}

std::vector<std::uint32_t> chapterReference(ByteView file) {
    std::vector<std::uint32_t> ids;
    const AtomPtr sound = trackWithHandler(file, "soun");
    // The payload is a plain list of 32-bit track ids, and their order is kept. A missing sound
    // track or reference gives an empty list, and a tail shorter than four bytes is passed over.
    if (const AtomPtr chap = sound ? sound->path("tref", "chap") : nullptr)
        for (std::size_t at = 0; at + 4 <= chap->payload.size(); at += 4)
            ids.push_back(MP4::u32(chap->payload, at));
    return ids;
}

// Looks at the top level of the file alone; boxes nested inside others are not counted.
std::size_t countOf(ByteView file, std::string_view type) {
    const auto atoms = MP4::topLevel(file);
    return static_cast<std::size_t>(
        std::count_if(atoms.begin(), atoms.end(),
                      [&](const MP4::TopLevel& entry) { return entry.type == type; }));
}

// The file with its Nero list renamed "free" (same size), so peers see only the tracks.
Bytes withoutNeroList(Bytes file) {
    const auto moov = MP4::firstTopLevel(file, "moov");
    const std::string_view type = "chpl";
    const auto begin = file.begin() + moov->start;
    const auto found = std::search(begin, begin + moov->size, type.begin(), type.end());
    if (found != begin + moov->size) std::copy_n("free", 4, found);
    return file;
}

} // namespace

TEST(MP4ChapterImages, PicturesAreReadByTimeAndTitlesFromTheTextTrackWhateverTheOrder) {
    struct Case {
        const char* name;
        Samples pictures;
        std::vector<std::string> expected;
    };
    // A chapter gets the picture whose time span holds its start. With spans of 900 and 100 ms,
    // the starts 0 and 400 fall into the first and 900 into the second. A single picture of 400 ms
    // ends just where the second chapter starts, so the later two get none.
    const std::vector<Case> cases = {
        {"one sample per chapter, an empty one for no picture",
         {{400, 500, 100}, {jpeg, {}, png}},
         {"jpeg", "", "png"}},
        {"a picture lasting two chapters", {{900, 100}, {jpeg, png}}, {"jpeg", "jpeg", "png"}},
        {"fewer pictures than chapters", {{400}, {png}}, {"png", "", ""}},
        {"a sample that is no picture", {{1000}, {bytesOf("not an image")}}, {"", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reference names the two tracks in either order, so the reader has to tell text from
        // pictures by the tracks themselves and not by their place in the list.
        for (const Bytes& chap : {concat({be32(3), be32(2)}), concat({be32(2), be32(3)})}) {
            const Bytes file = chapterFile(threeTitles, c.pictures, chap);
            const TaggedFile read = MP4::read(file);
            EXPECT_EQ(titlesOf(read.tags.chapters),
                      (std::vector<std::string>{"One", "Two", "Three"}));
            EXPECT_EQ(picturesOf(read.tags.chapters), c.expected);
            EXPECT_EQ(picturesOf(*read.mp4->quickTimeChapters), c.expected);
            EXPECT_TRUE(read.mp4->hasQuickTimeChapters);
        }
    }

    // With an owner, a picture is a view of the file's bytes, not a copy.
    const auto shared = std::make_shared<Bytes>(
        chapterFile(threeTitles, {{1000}, {jpeg}}, concat({be32(3), be32(2)})));
    // The TaggedFile is a temporary and is gone after this line, but `shared` still holds the
    // bytes, so a view into them stays valid for the two pointer checks.
    const ByteView picture = MP4::read(*shared, shared).tags.chapters[0].artwork->bytes();
    EXPECT_GE(picture.data(), shared->data());
    EXPECT_LE(picture.data() + picture.size(), shared->data() + shared->size());
    // A video track no reference names holds no chapter pictures.
    const Bytes unreferenced = chapterFile(threeTitles, {{1000}, {jpeg}}, be32(2));
    EXPECT_EQ(picturesOf(MP4::read(unreferenced).tags.chapters),
              (std::vector<std::string>{"", "", ""}));
}

TEST(MP4ChapterImages, PicturesGoWithTheNeroListWhenTheFileHasBoth) {
    // The Nero starts are in units of 100 ns: 0, 400 and 800 ms. The track has samples at 0 and
    // 400 only, so the third chapter falls inside the second picture, which lasts from 400 to
    // 1000, and takes the JPEG too.
    const Bytes file = chapterFile(
        {{400, 600},
         {sample(bytesOf("A")), concat({sample(bytesOf("B")), hrefBox(1, "https://b")})}},
        {{400, 600}, {png, jpeg}}, concat({be32(2), be32(3)}),
        {metadata({}, {chpl({{0, "Nero A"}, {4'000'000, "Nero B"}, {8'000'000, "Nero C"}})})});
    const TaggedFile read = MP4::read(file);
    EXPECT_EQ(titlesOf(read.tags.chapters),
              (std::vector<std::string>{"Nero A", "Nero B", "Nero C"}));
    EXPECT_EQ(picturesOf(read.tags.chapters), (std::vector<std::string>{"png", "jpeg", "jpeg"}));
    // A link belongs to the text sample that starts with the chapter.
    EXPECT_EQ(read.tags.chapters[1].url, "https://b");
    // No text sample starts at 800 ms. Unlike a picture, a link does not reach on to later
    // chapters within the same sample.
    EXPECT_FALSE(read.tags.chapters[2].url);
    // The flag tells that the chapters came from the track. Here the titles are the Nero ones, so
    // it is false although the track exists and supplied pictures and a link.
    EXPECT_FALSE(read.mp4->hasQuickTimeChapters);
}

TEST(MP4ChapterImages, LinksAreReadAndWrittenAndOtherBoxesKeptWhileTheTitleIsUnchanged) {
    // The boxes follow the text directly. The encoding box sits between the style and the link, so
    // the reader has to step over a box it does not keep and still find the one behind it.
    const Bytes first = concat(
        {sample(bytesOf("Intro")), styleBox, encodingBox, hrefBox(5, "https://example.com/intro")});
    const Bytes original =
        chapterFile({{400, 600}, {first, sample(bytesOf("Plain"))}}, {}, be32(2));
    const TaggedFile read = MP4::read(original);
    ASSERT_EQ(read.tags.chapters.size(), 2u);
    const ChapterMark& intro = read.tags.chapters[0];
    EXPECT_EQ(intro.url, "https://example.com/intro");
    ASSERT_TRUE(intro.kept);
    EXPECT_EQ(intro.kept->textSampleBoxes, styleBox); // neither the link nor the encoding
    EXPECT_EQ(intro.kept->textSampleTitle, "Intro");
    EXPECT_FALSE(read.tags.chapters[1].url);
    // A sample with nothing after its text leaves no record behind, so `kept` must be tested
    // before use.
    EXPECT_FALSE(read.tags.chapters[1].kept);

    const auto textSamples = [](ByteView file) { return samplesOf(file, "text").at(0); };
    // A plain byte search: it proves that the box is there unaltered, header included, but not
    // where in the sample it stands.
    const auto holds = [](const Bytes& sample, const Bytes& part) {
        return std::search(sample.begin(), sample.end(), part.begin(), part.end()) != sample.end();
    };

    // Written back unchanged: the style box stays and the link is as Apple writes it.
    const Bytes same = MP4::write(withChapters(read, read.tags.chapters), original, writing);
    EXPECT_TRUE(holds(textSamples(same)[0], styleBox));
    EXPECT_TRUE(holds(textSamples(same)[0], hrefBox(5, "https://example.com/intro")));
    const TaggedFile reread = MP4::read(same);
    EXPECT_EQ(reread.tags.chapters, read.tags.chapters);
    ASSERT_TRUE(reread.tags.chapters[0].kept);
    EXPECT_EQ(reread.tags.chapters[0].kept->textSampleBoxes, styleBox);
    // A second save must find nothing to change, or repeated saves would keep rewriting the file.
    EXPECT_EQ(MP4::write(withChapters(reread, reread.tags.chapters), same, writing), same);

    // A new title drops the style (it indexes into the old text) and keeps the link; a new link
    // links the whole title, counted in characters.
    Chapters edited = read.tags.chapters;
    // The new title has 10 characters but 11 bytes in UTF-8, as the u with diaeresis takes two.
    // The link below must end at 10, so a count in bytes would show.
    edited[0].title = "Einf\u00FChrung";
    edited[1].url = "https://example.com/plain";
    const Bytes changed = MP4::write(withChapters(read, edited), original, writing);
    EXPECT_FALSE(holds(textSamples(changed)[0], styleBox));
    EXPECT_TRUE(holds(textSamples(changed)[0], hrefBox(10, "https://example.com/intro")));
    EXPECT_TRUE(holds(textSamples(changed)[1], hrefBox(5, "https://example.com/plain")));
    EXPECT_EQ(MP4::read(changed).tags.chapters, normalized(edited, read.duration));

    // An address longer than the box can hold is refused, not cut.
    edited[1].url = "https://example.com/" + std::string(236, 'x');
    EXPECT_THROW(MP4::write(withChapters(read, edited), original, writing), VellumarkError);
    edited[1].url->pop_back();
    EXPECT_NO_THROW(MP4::write(withChapters(read, edited), original, writing));
}

TEST(MP4ChapterImages, EverySampleFileTakesPicturesThatReadBackAndLeaveTheAudio) {
    for (const auto& path : mp4SampleFiles()) {
        SCOPED_TRACE(path.filename().string());
        const Bytes original = readFile(path);
        const TaggedFile read = MP4::read(original);
        // Each file has its own length, and the end of the last chapter depends on it, so the
        // expected list is worked out per file.
        const Chapters expected = normalized(picturedChapters(), read.duration);

        const Bytes written = MP4::write(withChapters(read, picturedChapters()), original, writing);
        const TaggedFile reread = MP4::read(written);
        EXPECT_EQ(reread.tags.chapters, expected);
        EXPECT_EQ(picturesOf(reread.tags.chapters), (std::vector<std::string>{"jpeg", "", "png"}));
        EXPECT_EQ(normalized(*reread.mp4->quickTimeChapters, read.duration), expected);
        // Compares the audio sample by sample through the tables and not by position, since chunks
        // may move when the movie grows. A chunk offset that was not adjusted would give other
        // bytes here.
        EXPECT_EQ(samplesOf(written, "soun"), samplesOf(original, "soun"));
        // Saving again what was read back gives the same bytes.
        EXPECT_EQ(MP4::write(reread, written, writing), written);

        // Without pictures the image track and its reference go, and so do the old samples.
        Chapters plain = expected;
        // Starts from the normalized list, so the ends are already filled in and the result can be
        // compared without normalizing again.
        for (ChapterMark& chapter : plain) chapter.artwork.reset();
        const Bytes withoutPictures = MP4::write(withChapters(reread, plain), written, writing);
        EXPECT_FALSE(trackWithHandler(withoutPictures, "vide"));
        // The one id left is that of the text track, which the titles still need.
        EXPECT_EQ(chapterReference(withoutPictures).size(), 1u);
        EXPECT_EQ(MP4::read(withoutPictures).tags.chapters, plain);
        // An equal count shows that the new text samples take the place of the old chapter data
        // and are not added in yet another box.
        EXPECT_EQ(countOf(withoutPictures, "mdat"), countOf(written, "mdat"));
        EXPECT_EQ(samplesOf(withoutPictures, "soun"), samplesOf(original, "soun"));
    }
}

TEST(MP4ChapterImages, TheImageTrackIsADisabledVideoTrackTimedAsTheText) {
    const Bytes original = fixture("m4a-ffmpeg-faststart.m4a");
    const Bytes written =
        MP4::write(withChapters(MP4::read(original), picturedChapters()), original, writing);
    const AtomPtr text = trackWithHandler(written, "text");
    const AtomPtr images = trackWithHandler(written, "vide");
    ASSERT_TRUE(text && images);
    // The text track is named before the pictures; the comparison holds the writer to this order.
    EXPECT_EQ(chapterReference(written),
              (std::vector<std::uint32_t>{MP4::trackID(*text), MP4::trackID(*images)}));

    const ByteView header = images->child("tkhd")->payload;
    // The first word of "tkhd" holds the version in its top byte and the flags in the other three,
    // so the mask leaves just the flags.
    EXPECT_EQ(MP4::u32(header, 0) & 0xFFFFFF, 0u); // neither enabled nor in the presentation
    // Width and height are the last two fields in both versions of the box, so counting from the
    // end works whether its times are 32 or 64 bits wide.
    EXPECT_EQ(MP4::u32(header, header.size() - 8), 16u << 16); // width and height, 16.16
    EXPECT_EQ(MP4::u32(header, header.size() - 4), 16u << 16);

    const AtomPtr table = images->path("mdia", "minf", "stbl");
    const AtomPtr textTable = text->path("mdia", "minf", "stbl");
    // Identical time tables mean that sample n of one track covers the same span as sample n of
    // the other.
    EXPECT_EQ(table->child("stts")->payload, textTable->child("stts")->payload);
    // Two sample entries, "jpeg" then "png ", each 16 x 16.
    const ByteView entries = table->child("stsd")->payload;
    ASSERT_EQ(MP4::u32(entries, 4), 2u);
    // The entries start after 8 bytes of version, flags and count, and each begins with its own
    // size. Adding the size of the first gives the start of the second, whose type follows 4 bytes
    // later.
    const std::size_t second = 8 + MP4::u32(entries, 8);
    EXPECT_EQ(MP4::typeString(entries, 12), "jpeg");
    EXPECT_EQ(MP4::typeString(entries, second + 4), "png ");
    // Chunk 1 (the JPEG and the empty sample) uses entry 1, chunk 2 (the PNG) entry 2.
    EXPECT_EQ(copyOf(table->child("stsc")->payload),
              concat({be32(0), be32(2), be32(1), be32(2), be32(1), be32(2), be32(1), be32(2)}));
    // Within a video sample entry the width is at byte 32 and the height at 34, counted from the
    // size field; the 8 is the start of the first entry.
    EXPECT_EQ(vellumark::be16(entries, 8 + 32), 16u);
    EXPECT_EQ(vellumark::be16(entries, 8 + 34), 16u);
    // The samples: the JPEG, an empty one for the chapter without a picture, the PNG.
    EXPECT_EQ(samplesOf(written, "vide").at(0), (std::vector<Bytes>{jpeg, {}, png}));
    EXPECT_TRUE(images->path("mdia", "minf", "vmhd"));
}

TEST(MP4ChapterImages, RemovingTheQuickTimeChaptersKeepsTheNeroListAndTheAudio) {
    for (const char* name : {"m4a-ffmpeg-faststart.m4a", "m4b-ffmpeg-chapters.m4b"}) {
        SCOPED_TRACE(name);
        const Bytes original = fixture(name);
        const Bytes written =
            MP4::write(withChapters(MP4::read(original), picturedChapters()), original, writing);

        // Neither option: the tracks stay as they were.
        TaggedFile read = MP4::read(written);
        // An unrelated edit makes the next save change something, so the check shows that the
        // chapter tracks survive a real rewrite.
        read.tags.title = "Another title";
        const Bytes kept = MP4::write(read, written);
        EXPECT_EQ(samplesOf(kept, "vide"), samplesOf(written, "vide"));
        EXPECT_EQ(samplesOf(kept, "text"), samplesOf(written, "text"));
        EXPECT_EQ(chapterReference(kept), chapterReference(written));

        const Bytes removed = MP4::write(read, written, removing);
        EXPECT_FALSE(trackWithHandler(removed, "vide"));
        EXPECT_FALSE(trackWithHandler(removed, "text"));
        // With both ids gone the whole reference box has to go, as an empty one or one with old
        // ids would point to no track.
        EXPECT_FALSE(trackWithHandler(removed, "soun")->child("tref"));
        EXPECT_EQ(countOf(removed, "mdat"), countOf(original, "mdat"));
        const TaggedFile reread = MP4::read(removed);
        EXPECT_FALSE(reread.mp4->quickTimeChapters);
        // The titles now come from the Nero list, which the save with pictures had written beside
        // the tracks.
        EXPECT_EQ(titlesOf(reread.tags.chapters),
                  (std::vector<std::string>{"Anfang", "Mitte", "Ende"}));
        EXPECT_EQ(reread.tags.title, "Another title");
        EXPECT_EQ(samplesOf(removed, "soun"), samplesOf(original, "soun"));
        // Asked to write the track instead, it stays.
        EXPECT_TRUE(trackWithHandler(MP4::write(read, written, writing), "vide"));
    }
}

TEST(MP4ChapterImages, SavesOfPicturesStayInPlaceWhenTheMovieIsLast) {
    TemporaryFolder folder;
    const fs::path path = folder / "ep.m4b";
    fs::copy_file(fixturePath("m4b-ffmpeg-chapters.m4b"), path);
    // The inode number identifies the file on disk: writing a new file and renaming it over the
    // old one would change it, while writing in place does not.
    const auto inode = [&] {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0);
        return status.st_ino;
    };
    const ino_t before = inode();
    // The steps run one after the other on the same file, each on the result of the one before:
    // add two pictures, add a third to the chapter without one, remove the tracks. This covers a
    // movie that grows and one that shrinks.
    const std::vector<std::function<SaveOptions(TaggedFile&)>> steps = {
        [](TaggedFile& file) {
            file = withChapters(file, picturedChapters());
            return writing;
        },
        [](TaggedFile& file) {
            file.tags.chapters[1].artwork = Artwork(jpeg);
            return writing;
        },
        [](TaggedFile&) { return removing; },
    };
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(k);
        // The bytes are read before the save because they are the input of the in-memory write
        // below, which must give exactly what the save put on disk.
        const Bytes original = readFile(path);
        TaggedFile file = TaggedFile::open(path);
        const SaveOptions options = steps[k](file);
        file.save(path, options);
        EXPECT_EQ(readFile(path), file.write(original, options));
        EXPECT_EQ(inode(), before);
    }
    EXPECT_FALSE(TaggedFile::open(path).mp4->quickTimeChapters);
}

TEST(MP4ChapterImages, FFprobeSeesThePicturesAndTheAudioPacketsStayTheSame) {
    if (!commandOutput("command -v ffmpeg && command -v ffprobe"))
        GTEST_SKIP() << "ffmpeg or ffprobe is missing";
    // Copies the audio packets without decoding them and hashes the result, so equal hashes mean
    // equal packets wherever they lie in the file.
    const auto packets = [](const fs::path& file) {
        return commandOutput("ffmpeg -v error -i " + shellQuoted(file) +
                             " -map 0:a -c copy -f md5 -")
            .value_or("ffmpeg failed");
    };
    TemporaryFolder folder;
    for (const char* name : {"m4a-ffmpeg-faststart.m4a", "m4b-ffmpeg-chapters.m4b"}) {
        SCOPED_TRACE(name);
        const fs::path source = fixturePath(name);
        const fs::path target = folder / name;
        const Bytes original = readFile(source);
        const TaggedFile read = MP4::read(original);
        // JPEG only: ffmpeg takes one sample entry for a whole track, and with a PNG beside a
        // JPEG it takes the PNG one.
        Chapters chapters = picturedChapters();
        // The second chapter still has no picture, so an empty sample stays in the track that
        // ffprobe reads.
        chapters[2].artwork = Artwork(jpeg);
        writeFile(target,
                  withoutNeroList(MP4::write(withChapters(read, chapters), original, writing)));

        const auto out = commandOutput("ffprobe -v error -print_format json -show_streams "
                                       "-show_chapters " +
                                       shellQuoted(target));
        ASSERT_TRUE(out);
        const nlohmann::json probed = nlohmann::json::parse(*out);
        std::vector<std::string> titles;
        for (const auto& chapter : probed["chapters"])
            titles.push_back(chapter["tags"]["title"].get<std::string>());
        EXPECT_EQ(titles, (std::vector<std::string>{"Anfang", "Mitte", "Ende"}));
        const auto video =
            std::find_if(probed["streams"].begin(), probed["streams"].end(),
                         [](const auto& stream) { return stream["codec_type"] == "video"; });
        // Must stop the test here, since the lines below dereference the iterator.
        ASSERT_NE(video, probed["streams"].end());
        EXPECT_EQ((*video)["disposition"]["attached_pic"], 1);
        EXPECT_EQ((*video)["codec_name"], "mjpeg");
        EXPECT_EQ((*video)["width"], 16);
        EXPECT_EQ(packets(target), packets(source));
    }
}

TEST(MP4ChapterImages, ImageSizeComesFromThePNGOrJPEGHeader) {
    // The signature, chunk length and type take 16 bytes; width follows at 16 and height at 20.
    // The case cut to 20 bytes thus has a width but no height and must give no size.
    const Bytes pngHeader = concat({{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'},
                                    be32(13),
                                    bytesOf("IHDR"),
                                    be32(640),
                                    be32(360),
                                    {8, 2, 0, 0, 0}});
    // The first segment is 18 bytes long and the table 6, so the frame marker stands at byte 26 of
    // 45. Cutting 20 bytes leaves 25, which ends inside the table. A frame stores height before
    // width, so 48 then 64 is read as 64 x 48.
    const auto jpegWith = [](std::uint8_t frame) {
        return concat({{0xFF, 0xD8},
                       {0xFF, 0xE0},
                       be16(16),
                       bytesOf("JFIF"),
                       Bytes(10, 0),
                       {0xFF, 0xDB},
                       be16(4),
                       {0, 0}, // a table before the frame
                       {0xFF, frame},
                       be16(17),
                       {8},
                       be16(48),
                       be16(64),
                       {3},
                       Bytes(9, 0)});
    };
    const Bytes baseline = jpegWith(0xC0);
    using Size = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
    // The frame types 0xC0 and 0xC2 carry a size. 0xC4 lies in the same range of markers but
    // starts a table, so its bytes must not be taken for one even though they look the same here.
    const std::vector<std::pair<Bytes, Size>> cases = {
        {pngHeader, std::pair{640u, 360u}},
        {Bytes(pngHeader.begin(), pngHeader.begin() + 20), std::nullopt},
        {baseline, std::pair{64u, 48u}},
        {Bytes(baseline.begin(), baseline.end() - 20), std::nullopt}, // cut before the frame
        {jpegWith(0xC2), std::pair{64u, 48u}},                        // progressive
        {jpegWith(0xC4), std::nullopt},                               // a Huffman table is no frame
        {jpeg, std::pair{16u, 16u}},
        {bytesOf("GIF89a"), std::nullopt},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(MP4::imageSize(cases[k].first), cases[k].second);
    }
}
