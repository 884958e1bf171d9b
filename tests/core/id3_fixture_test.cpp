// Reads the MP3 files made by other tools and compares with their expected values.
#include "id3/id3.h"
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vellumark;
using vellumark::test::copyOf;
using vellumark::test::fixture;
using vellumark::test::fixturePath;
using Json = nlohmann::ordered_json;
using vellumark::test::expectedValues;

namespace {

// Directory order is unspecified, so the names are sorted to keep the test order stable. The list
// is built while tests are registered, before a test body runs.
std::vector<std::string> mp3Fixtures() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fixturePath("")))
        if (entry.path().extension() == ".mp3") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class MP3Fixture : public testing::TestWithParam<std::string> {};

TEST_P(MP3Fixture, ReadsAsExpected) {
    const Json want = expectedValues(GetParam());
    const TaggedFile file = ID3::read(fixture(GetParam()));
    const Json& tags = want["tags"];

    // textNames and textKeys run in parallel: index i gives the JSON key and the member pointer of
    // the same field.
    for (std::size_t i = 0; i < Tags::textFieldCount; ++i) {
        const std::string name(Tags::textNames[i]);
        EXPECT_EQ(file.tags.*Tags::textKeys[i], tags[name].get<std::string>()) << name;
    }
    EXPECT_EQ(file.tags.isPodcast, tags["isPodcast"].get<bool>());

    EXPECT_EQ(file.tags.artwork.has_value(), !tags["artwork"].is_null());
    // The expectation above does not stop the test, so this guard avoids reading artwork that only
    // one side has.
    if (file.tags.artwork && !tags["artwork"].is_null()) {
        EXPECT_EQ(file.tags.artwork->mime, tags["artwork"]["mime"].get<std::string>());
        EXPECT_EQ(file.tags.artwork->bytes().size(), tags["artwork"]["size"].get<std::size_t>());
    }

    Chapters chapters;
    // A missing "end" or "url" key means the chapter has none, which differs from a zero or an
    // empty string.
    for (const Json& mark : tags["chapters"])
        chapters.emplace_back(
            mark["start"].get<std::int64_t>(),
            mark.contains("end") ? std::optional(mark["end"].get<std::int64_t>()) : std::nullopt,
            mark["title"].get<std::string>(),
            mark.contains("url") ? std::optional(mark["url"].get<std::string>()) : std::nullopt);
    EXPECT_EQ(file.tags.chapters, chapters);

    const Json& id3 = want["id3"];
    ASSERT_TRUE(file.id3);
    EXPECT_EQ(file.id3->major, id3["major"].get<int>());
    EXPECT_EQ(file.id3->tagRegion, id3["tagRegion"].get<std::int64_t>());
    EXPECT_EQ(file.id3->hasV1, id3["hadV1"].get<bool>());
    std::vector<std::string> rawIds;
    // Only the ids and their order are compared here, not the payloads.
    for (const RawFrame& raw : file.id3->rawFrames) rawIds.push_back(raw.id);
    EXPECT_EQ(rawIds, id3["rawFrames"].get<std::vector<std::string>>());

    EXPECT_EQ(file.duration, want["duration"].get<std::int64_t>());
}

INSTANTIATE_TEST_SUITE_P(Files, MP3Fixture, testing::ValuesIn(mp3Fixtures()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "mp3-eyed3-v24.mp3" becomes "mp3_eyed3_v24". File names must still
                             // differ after this change.
                             std::string name = info.param.substr(0, info.param.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(MP3Fixture, CoverBytesAreTheAttachedImages) {
    // The copy is made while the temporary TaggedFile is alive. Comparing with the image file
    // shows that the picture comes out byte for byte.
    EXPECT_EQ(copyOf(ID3::read(fixture("mp3-eyed3-v24.mp3")).tags.artwork->bytes()),
              fixture("cover-red.png"));
    EXPECT_EQ(copyOf(ID3::read(fixture("mp3-ffmpeg-cover.mp3")).tags.artwork->bytes()),
              fixture("cover-blue.jpg"));
}

} // namespace
