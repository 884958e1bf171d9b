/*
 * Builds small MP4 files in memory and checks what the reader makes of them, then reads real
 * sample files and compares the results with stored JSON. Whole files go through MP4::read, which
 * fills the tags and keeps items it cannot use as raw bytes for a later save. Single items go
 * through MP4::readItem on a Tags object the test supplies, so several items can be applied in
 * turn and their order matters. Durations and track number texts are tested directly on the
 * functions that compute them.
 */
#include "mp4/mp4.h"
#include "mp4_builder.h"
#include "records/genres.h"
#include "records/vellumark_error.h"
#include "tagged_file/tagged_file.h"
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

using namespace vellumark;
using namespace vellumark::test;
using namespace vellumark::test::mp4;

namespace {

// The header gives 5000 units at 1000 per second, so each file built here is five seconds long.
TaggedFile readItems(std::initializer_list<Bytes> items) {
    return MP4::read(file(movie({mvhd(1000, 5000), metadata(items)})));
}

// Feeds one item to the reader without a file around it. The type is at offset 4 and the content
// starts at 8, after the size and type. The result tells whether the item was used; calling this
// again with the same tags applies a further item on top.
bool takes(const Bytes& itemBytes, Tags& tags) {
    auto node = MP4::parse(itemBytes, MP4::typeString(itemBytes, 4), 8, itemBytes.size(), true);
    return MP4::readItem(*node, tags);
}

// A few leading bytes are enough here, since the tests tell the image type from the start of the
// data and never decode a picture.
const Bytes png = {0x89, 'P', 'N', 'G', 1, 2, 3};
const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0};

} // namespace

TEST(MP4Read, FileWithoutMovieAtomFails) {
    const Bytes noMovie = concat({ftyp(), atom("mdat", Bytes(20, 0))});
    // The movie atom lies beyond the point where the file was cut.
    const Bytes whole = concat({ftyp(), atom("mdat", Bytes(20, 0)), movie({mvhd(1000, 1)})});
    // Cutting ten bytes leaves a movie atom whose stated size reaches past the end of the data. It
    // is treated like a missing one, with the same message.
    const Bytes truncated(whole.begin(), whole.end() - 10);
    for (const Bytes& bytes : {noMovie, truncated}) {
        try {
            MP4::read(bytes);
            // Without this line a read that returns normally would let the test pass. An exception
            // of another type is not caught here and fails the test through the framework.
            ADD_FAILURE() << "read succeeded";
        } catch (const VellumarkError& error) {
            EXPECT_EQ(error.message(), "This MP4 file has no movie header (moov atom).");
        }
    }
}

TEST(MP4Read, MovieWithoutMetadataGivesAnEmptyRecord) {
    const TaggedFile read = MP4::read(file(movie({mvhd(600, 6000)})));
    EXPECT_EQ(read.format, AudioFormat::mp4);
    EXPECT_EQ(read.tags, Tags());
    // 6000 units at 600 per second are ten seconds, given in milliseconds.
    EXPECT_EQ(read.duration, 10000);
    EXPECT_FALSE(read.id3);
    // The MP4 state is present although it is empty, which marks the record as read from such a
    // file.
    EXPECT_EQ(read.mp4, MP4State());

    // The facade hands MP4 containers to this reader whatever the file is called.
    EXPECT_EQ(TaggedFile::read(file(movie({mvhd(600, 6000)})), "episode.mp3"), read);
}

TEST(MP4Read, LargeSizeMovieAtomReadsLikeAnOrdinaryOne) {
    const Bytes content = concat({mvhd(1000, 4321), metadata({textItem("\xA9nam", "Big")})});
    const TaggedFile ordinary = MP4::read(concat({ftyp(), atom("moov", content)}));
    // The large form puts a 64-bit size after the type, so the content starts at 16 instead of 8.
    // A reader that assumed 8 would take the size for a child atom.
    const TaggedFile large = MP4::read(concat({ftyp(), largeAtom("moov", content)}));
    EXPECT_EQ(large, ordinary);
    EXPECT_EQ(large.tags.title, "Big");
    EXPECT_EQ(large.duration, 4321);
}

TEST(MP4Read, CatalogueFeedsTheNamedMembers) {
    // The order must match MP4::textItems, as the two are compared by index. Some types are split
    // into two literals because a hex escape takes in every hex digit that follows: "\xA9"
    // directly before "ART", "alb", "day" or "cmt" would swallow their first letters.
    const std::pair<const char*, const char*> expected[] = {
        {"\xA9nam", "title"},
        {"desc", "subtitle"},
        {"\xA9"
         "ART",
         "artist"},
        {"aART", "albumArtist"},
        {"\xA9"
         "alb",
         "album"},
        {"\xA9"
         "day",
         "year"},
        {"\xA9gen", "genre"},
        {"\xA9"
         "cmt",
         "comment"},
        {"\xA9wrt", "composer"},
        {"cprt", "copyright"},
        {"egid", "podcastID"},
        {"purl", "feed"},
        {"ldes", "podcastDescription"},
        {"\xA9lyr", "episodeDescription"},
        {"catg", "category"},
        {"keyw", "keywords"},
    };
    // Has to end the test on a mismatch, since the loop uses the index of one table in the other.
    ASSERT_EQ(std::size(expected), MP4::textItems.size());
    for (std::size_t i = 0; i < MP4::textItems.size(); ++i) {
        const auto [type, name] = expected[i];
        EXPECT_EQ(MP4::fourCC(MP4::textItems[i].type), bytesOf(type)) << name;
        Tags tags;
        // The data type is not consulted when reading text.
        EXPECT_TRUE(takes(item(type, 77, bytesOf(std::string("v-") + name)), tags)) << name;
        Tags want;
        // Comparing whole records shows that the value reached the named member and that no other
        // member changed.
        want.setField(name, std::string("v-") + name);
        EXPECT_EQ(tags, want) << name;
        // Two of the items are listed with data type 0, the others with 1.
        const bool implicitType =
            std::string_view(name) == "podcastID" || std::string_view(name) == "feed";
        EXPECT_EQ(MP4::textItems[i].dataType, implicitType ? 0u : 1u) << name;
    }
}

TEST(MP4Read, TextValuesAreRepairedNotTrimmed) {
    const TaggedFile read = readItems({
        item("\xA9nam", 1, {}), // exactly 8 payload bytes
        item("\xA9"
             "ART",
             1, {'a', 0xFF, ' ', 0, 'b'}), // invalid byte, space, NUL
        container("\xA9"
                  "alb",
                  {data(1, bytesOf("first")), data(1, bytesOf("second"))}),
        textItem("desc", "old"), textItem("desc", "new"), // a later item overwrites
    });
    // Eight payload bytes are the data type and locale with no text after them. That is a valid
    // empty value, so the item is used and not kept raw.
    EXPECT_EQ(read.tags.title, "");
    // The invalid byte becomes the three-byte replacement character, while the space and NUL stay.
    // The length 7 = 1 + 3 + 1 + 1 + 1 must be given, because a plain literal would end at the
    // NUL.
    EXPECT_EQ(read.tags.artist, std::string("a\uFFFD \0b", 7));
    // Inside one item the first value counts, whereas among items of the same type the last one
    // does.
    EXPECT_EQ(read.tags.album, "first");
    EXPECT_EQ(read.tags.subtitle, "new");
    // The second value of the album item is not kept either, unlike further images of a cover
    // item.
    EXPECT_TRUE(read.mp4->rawItems.empty());
}

TEST(MP4Read, UnusableAndUnknownItemsAreKeptByteForByte) {
    // Seven bytes are one too few for the data type and locale, so there is no value to read.
    const Bytes shortData = atom("\xA9nam", atom("data", Bytes(7, 0)));
    const Bytes noData = container("\xA9"
                                   "ART",
                                   {atom("name", bytesOf("x"))});
    const Bytes freeform =
        container("----", {atom("mean", bytesOf("\0\0\0\0com.apple.iTunes")),
                           atom("name", bytesOf("\0\0\0\0X")), data(1, bytesOf("y"))});
    // Five bytes end in the middle of the total, and six are the minimum for this item.
    const Bytes shortTrack = item("trkn", 0, {0, 0, 0, 3, 0});
    // The artwork is already set by the cover item before it, so this one is kept whole.
    const Bytes secondCover = item("covr", 13, jpeg);
    const Bytes unknownWithLeaves =
        container("zzzz", {atom("aaaa", {}), atom("bbbb", {}), atom("cccc", {})});
    const TaggedFile read = readItems({shortData, noData, item("covr", 14, png), freeform,
                                       shortTrack, secondCover, unknownWithLeaves});
    // The raw items keep their order from the file. The first cover is absent because it became
    // the artwork.
    EXPECT_EQ(read.mp4->rawItems, (std::vector<Bytes>{shortData, noData, freeform, shortTrack,
                                                      secondCover, unknownWithLeaves}));
    EXPECT_EQ(read.tags.artwork, Artwork(png, "image/png"));
    EXPECT_EQ(read.tags.title, "");
}

TEST(MP4Read, TheRecordOutlivesTheBytesItWasReadFrom) {
    const Bytes unknown = item("zzzz", 1, bytesOf("kept"));
    Bytes bytes =
        file(movie({mvhd(1000, 5000),
                    metadata({textItem("\xA9nam", "Title"), item("covr", 13, jpeg), unknown})}));
    const TaggedFile read = MP4::read(bytes);
    // Overwriting the source shows whether the record owns its data: a view into the buffer would
    // now yield zeros.
    std::ranges::fill(bytes, 0);
    EXPECT_EQ(read.tags.title, "Title");
    EXPECT_EQ(read.tags.artwork, Artwork(jpeg, "image/jpeg"));
    EXPECT_EQ(read.mp4->rawItems, std::vector<Bytes>{unknown});
}

TEST(MP4Read, TrackNumberItem) {
    struct Case {
        Bytes value;
        const char* track;
    };
    // The number is the 16-bit value at offset 2 and the total the one at 4. A total of 0 is left
    // out of the text, and a number of 0 gives an empty text even when there is a total.
    const Case cases[] = {
        {{0, 0, 0, 3, 0, 12, 0, 0}, "3/12"},
        {{0, 0, 0, 3, 0, 0, 0, 0}, "3"},
        {{0, 0, 0, 0, 0, 5, 0, 0}, ""},
        {{0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, "65535/65535"}, // six bytes are enough
    };
    for (const Case& c : cases) {
        Tags tags;
        // Starting with a value shows that the empty result is really written and not just the
        // default.
        tags.track = "before";
        EXPECT_TRUE(takes(item("trkn", 0, c.value), tags));
        EXPECT_EQ(tags.track, c.track);
    }
}

TEST(MP4Read, GenreNumberYieldsToGenreText) {
    const Bytes named = textItem("\xA9gen", "Talk");
    const auto number = [](std::uint16_t n) { return item("gnre", 0, be16(n)); };
    struct Case {
        const char* name;
        std::vector<Bytes> items;
        std::string genre;
    };
    // The numbers count from 1, so 17 selects entry 16 of the table. A number does not replace a
    // genre that is already set, while a text replaces whatever is there, even with an empty
    // value.
    const Case cases[] = {
        {"table entry 17", {number(17)}, std::string(Genres::all[16])},
        {"192 is the last", {number(192)}, std::string(Genres::all[191])},
        {"0 is no genre", {number(0)}, ""},
        {"201 is no genre", {number(201)}, ""},
        {"one byte is ignored", {item("gnre", 0, {17})}, ""},
        {"text first wins", {named, number(17)}, "Talk"},
        {"text after overwrites", {number(17), named}, "Talk"},
        {"empty text after clears", {number(17), textItem("\xA9gen", "")}, ""},
    };
    for (const Case& c : cases) {
        Tags tags;
        // Numbers that name no genre still count as used, so such items do not end up among the
        // raw ones.
        for (const Bytes& bytes : c.items) EXPECT_TRUE(takes(bytes, tags)) << c.name;
        EXPECT_EQ(tags.genre, c.genre) << c.name;
    }
}

TEST(MP4Read, PodcastFlagAndCover) {
    struct Case {
        Bytes value;
        bool podcast;
    };
    for (const Case& c :
         {Case{{0}, false}, Case{{1}, true}, Case{{}, false}, Case{{0, 0, 2}, true}}) {
        Tags tags;
        // The flag starts with the opposite value, so each case has to change it. An empty value
        // means false, and a byte other than zero counts even when it is not the first.
        tags.isPodcast = !c.podcast;
        EXPECT_TRUE(takes(item("pcst", 21, c.value), tags));
        EXPECT_EQ(tags.isPodcast, c.podcast);
    }

    struct Cover {
        std::uint32_t dataType;
        Bytes value;
        const char* mime;
    };
    // The lower 24 bits of the type decide. Types 13 and 14 fix the MIME type, and otherwise the
    // leading bytes do; when those give no answer, as with the empty value, it is JPEG.
    const Cover covers[] = {
        {13, png, "image/jpeg"}, // the data type wins over the bytes
        {14, jpeg, "image/png"},
        {0, png, "image/png"}, // other types are sniffed
        {0, jpeg, "image/jpeg"},
        {0x01000000 | 14, jpeg, "image/png"}, // the version byte is ignored
        {27, {}, "image/jpeg"},
    };
    for (const Cover& c : covers) {
        Tags tags;
        EXPECT_TRUE(takes(item("covr", c.dataType, c.value), tags));
        // The image bytes are kept as they are, even when they contradict the MIME type.
        EXPECT_EQ(tags.artwork, Artwork(c.value, c.mime)) << c.mime;
    }
}

TEST(MP4Read, FurtherImagesOfTheCoverItemAreKeptAndWrittenBack) {
    const Bytes covers = container("covr", {data(14, png), data(13, jpeg), data(13, {9})});
    const TaggedFile read = readItems({covers});
    EXPECT_EQ(read.tags.artwork, Artwork(png, "image/png"));
    // What remains is wrapped in a cover item again, without the image that became the artwork, so
    // a save can write it back without duplicating the first.
    const Bytes further = container("covr", {data(13, jpeg), data(13, {9})});
    EXPECT_EQ(read.mp4->rawItems, std::vector<Bytes>{further});

    // After a save the file still holds every image, the cover first.
    TaggedFile edited = read;
    edited.tags.title = "Edited";
    // Has to be the same movie that readItems built, so that the record and the bytes it is saved
    // over belong together.
    const Bytes original = file(movie({mvhd(1000, 5000), metadata({covers})}));
    const TaggedFile again = MP4::read(MP4::write(edited, original));
    EXPECT_EQ(again.tags.artwork, read.tags.artwork);
    EXPECT_EQ(again.mp4->rawItems, read.mp4->rawItems);
}

TEST(MP4Read, MovieDuration) {
    struct Case {
        const char* name;
        Bytes mvhd;
        std::optional<std::int64_t> ms;
        Bytes more = {};
    };
    // 4294968296 does not fit the 32-bit duration of a version 0 header, so the upper half must be
    // read as well.
    const std::uint64_t big = (std::uint64_t{1} << 32) + 1000;
    // The result is duration * 1000 / scale in milliseconds: 2 units at 3 per second are 666.67,
    // so 667. The product may exceed 64 bits as long as the result fits, as 2^62 at 1000 per
    // second shows. The short version 1 header has 28 bytes where its layout needs 32; read as
    // version 0 it gives scale 10 and duration 25, so 2500.
    const Case cases[] = {
        {"version 0", mvhd(600, 6000), 10000},
        {"version 1", mvhd(1000, big, 1), static_cast<std::int64_t>(big)},
        {"rounded to nearest", mvhd(3, 2), 667},
        {"half rounds up", mvhd(2000, 1), 1},
        {"time scale 0", mvhd(0, 5000), std::nullopt},
        {"too short", atom("mvhd", Bytes(19, 0)), std::nullopt},
        // A version 1 header too short for its own layout is read as version 0.
        {"short version 1",
         atom("mvhd",
              concat({be32(0x01000000), be32(0), be32(0), be32(10), be32(25), be32(0), be32(0)})),
         2500},
        {"does not fit 64 bits", mvhd(1, ~std::uint64_t{0}, 1), std::nullopt},
        {"largest that fits", mvhd(1000, std::uint64_t{1} << 62, 1), std::int64_t{1} << 62},
        // A fragmented movie's header counts only the samples before the fragments.
        {"fragmented: the whole length", mvhd(1000, 500), 3128, mvex(3128)},
        {"fragmented: the whole length, version 1", mvhd(600, 0), 10000, mvex(6000, 1)},
        {"fragmented without its whole length", mvhd(1000, 500), std::nullopt, mvex()},
        {"fragmented, length cut short", mvhd(1000, 500), std::nullopt,
         container("mvex", {atom("mehd", be32(0))})},
    };
    for (const Case& c : cases) {
        // Cases without a second atom pass empty bytes, which add nothing to the movie. The movie
        // starts at 0 here, so its content is parsed from 8.
        const Bytes bytes = movie({c.mvhd, c.more});
        auto moov = MP4::parse(bytes, "moov", 8, bytes.size(), false);
        EXPECT_EQ(MP4::movieDuration(*moov), c.ms) << c.name;
    }
    // A movie without a header has no known duration, which is different from a duration of 0.
    auto empty = MP4::Atom("moov", {}, MP4::AtomList{});
    EXPECT_EQ(MP4::movieDuration(empty), std::nullopt);
}

TEST(MP4Read, TrackNumbersFromText) {
    using Pair = std::optional<std::pair<int, int>>;
    // Empty parts are skipped, so "/5" gives the number 5, and parts after the second are ignored.
    // Values above 65535 are capped to fit the 16-bit fields, but digits too long to parse give no
    // result. A total that is negative or not a number becomes 0, whereas a number of 0 makes the
    // whole text invalid. Spaces and tabs around a part are accepted, a leading line break is not.
    const std::pair<const char*, Pair> cases[] = {
        {"3/12", std::pair{3, 12}},
        {"7", std::pair{7, 0}},
        {" 4 / 9\t", std::pair{4, 9}},
        {"0/10", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"70000", std::pair{65535, 0}},
        {"5/-2", std::pair{5, 0}},
        {"/5", std::pair{5, 0}},
        {"5//7", std::pair{5, 7}},
        {"+2/3/9", std::pair{2, 3}},
        {"2/x", std::pair{2, 0}},
        {"1/99999", std::pair{1, 65535}},
        {"\n3", std::nullopt},
        {"99999999999999999999/2", std::nullopt},
        {"2\u00A0", std::pair{2, 0}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(MP4::trackNumbers(text), expected) << text;
}

namespace {

// The covers the sample files embed, by the SHA-256 their expected values give (sha256sum).
const std::map<std::string, std::string> coverBySHA256 = {
    {"5be7585375b7318d18a586f5782a22d5cc7f968e4a21fe73f7a20ac8ba94ce52", "cover-blue.jpg"},
    {"1b2bbf246184130848230202b2aad630691442c709f7ff015eb25b8639a5e5e1", "cover-red.png"},
};

void expectMatches(const TaggedFile& read, const nlohmann::json& want) {
    EXPECT_EQ(want.at("format"), "mp4");
    EXPECT_EQ(read.format, AudioFormat::mp4);
    // A null in the expected values means that no duration could be determined, so the optional
    // must be empty.
    if (want.at("duration").is_null())
        EXPECT_FALSE(read.duration);
    else
        EXPECT_EQ(read.duration, want.at("duration").get<std::int64_t>());

    const nlohmann::json& tags = want.at("tags");
    // Goes through the program's own list of names, so a name missing from the JSON makes at()
    // throw and fails the test instead of being passed over.
    for (std::string_view name : Tags::textNames)
        EXPECT_EQ(read.tags.field(name), tags.at(std::string(name)).get<std::string>()) << name;
    EXPECT_EQ(read.tags.isPodcast, tags.at("isPodcast").get<bool>());

    if (tags.at("artwork").is_null()) {
        EXPECT_FALSE(read.tags.artwork);
    } else {
        // Leaves this function when there is no artwork, before it is dereferenced. The calling
        // test goes on with the next sample.
        ASSERT_TRUE(read.tags.artwork);
        const nlohmann::json& art = tags.at("artwork");
        EXPECT_EQ(read.tags.artwork->mime, art.at("mime").get<std::string>());
        EXPECT_EQ(read.tags.artwork->bytes().size(), art.at("size").get<std::size_t>());
        // No hash is computed here. The expected one selects a cover file, and the bytes read are
        // then compared with that file directly.
        const auto cover = coverBySHA256.find(art.at("sha256").get<std::string>());
        ASSERT_NE(cover, coverBySHA256.end()) << "no cover file with that hash";
        EXPECT_EQ(copyOf(read.tags.artwork->bytes()), fixture(cover->second));
    }

    Chapters chapters;
    // An open end is stored as null under a key that must exist, while a chapter without a link
    // has no "url" key at all.
    for (const auto& mark : tags.at("chapters"))
        chapters.emplace_back(
            mark.at("start").get<std::int64_t>(),
            mark.at("end").is_null() ? std::nullopt
                                     : std::optional(mark.at("end").get<std::int64_t>()),
            mark.at("title").get<std::string>(),
            mark.contains("url") ? std::optional(mark.at("url").get<std::string>()) : std::nullopt);
    EXPECT_EQ(read.tags.chapters, chapters);

    ASSERT_TRUE(read.mp4);
    std::vector<std::string> rawTypes;
    // The expected values list just the types, so this checks which items were kept and in what
    // order, not their contents.
    for (const Bytes& raw : read.mp4->rawItems) rawTypes.push_back(MP4::typeString(raw, 4));
    EXPECT_EQ(rawTypes, want.at("mp4").at("rawItems").get<std::vector<std::string>>());
    EXPECT_EQ(read.mp4->hasQuickTimeChapters,
              want.at("mp4").at("hasQuickTimeChapters").get<bool>());
}

} // namespace

TEST(MP4Samples, EverySampleFileReadsAsExpected) {
    const auto samples = mp4SampleFiles();
    // Without a lower bound, an empty or misplaced sample folder would make the loop do nothing
    // and the test pass.
    EXPECT_GE(samples.size(), 7u);
    for (const auto& path : samples) {
        SCOPED_TRACE(path.filename().string());
        // The expected values are in a subfolder under the same base name: a sample "a.m4a"
        // belongs to "expected/a.json".
        const auto expected =
            path.parent_path() / "expected" / path.filename().replace_extension(".json");
        std::ifstream in(expected);
        ASSERT_TRUE(in) << "no expected values at " << expected;
        // Reading goes through the general entry point with the file's name, so choosing the MP4
        // reader is tested along with it.
        expectMatches(TaggedFile::read(readFile(path), path.filename().string()),
                      nlohmann::json::parse(in));
    }
}
