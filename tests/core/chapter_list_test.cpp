// The one reading of a chapter list in JSON, shared by stored records and chapter files.
#include "records/chapter_mark.h"
#include "records/tags.h"
#include "records/vellumark_error.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vellumark;
using Json = nlohmann::ordered_json;

// JSON does not separate integers from decimals, so 1000.0 and 1e9 are accepted because their
// values are whole. A null link reads as no link, a missing end is allowed and an unknown key is
// skipped.
TEST(ChapterList, WholeNonNegativeMillisecondsInEveryNumberForm) {
    const Chapters read = chaptersFromJson(Json::parse(R"([
        {"start": 0, "title": "a"},
        {"start": 1000.0, "end": 2000, "title": "b", "url": "https://example.com/b"},
        {"start": 1e9, "title": "c", "url": null, "note": "ignored"}
    ])"));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[1], ChapterMark(1000, 2000, "b", "https://example.com/b"));
    EXPECT_EQ(read[2].start, 1000000000);
    EXPECT_EQ(read[2].url, std::nullopt);
}

TEST(ChapterList, TheFirstBrokenChapterIsNamed) {
    // Chapters are numbered from 1 in the messages. 1e300 is whole and positive but far too large
    // for a 64-bit integer, so it is refused like a fraction or a negative.
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"start": 0})", "expected a JSON array of chapters"},
        {R"([7])", "chapter 1 is not an object"},
        {R"([{"title": "x"}])", "chapter 1 needs \"start\" as a whole, non-negative number of "
                                "milliseconds"},
        {R"([{"start": -1, "title": "x"}])", "chapter 1 needs \"start\""},
        {R"([{"start": -0.5, "title": "x"}])", "chapter 1 needs \"start\""},
        {R"([{"start": 1.5, "title": "x"}])", "chapter 1 needs \"start\""},
        {R"([{"start": "0", "title": "x"}])", "chapter 1 needs \"start\""},
        {R"([{"start": 1e300, "title": "x"}])", "chapter 1 needs \"start\""},
        {R"([{"start": 0, "title": "a"}, {"start": 5, "end": -5, "title": "b"}])",
         "chapter 2 needs \"end\""},
        {R"([{"start": 0, "title": "a"}, {"start": 5}])", "chapter 2 needs \"title\" as a string"},
        {R"([{"start": 0, "title": "a", "url": 7}])",
         "chapter 1 has a \"url\" that is not a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            (void)chaptersFromJson(Json::parse(c.json));
            // Reached when a broken list is read without an exception; without it such a case
            // would pass silently.
            ADD_FAILURE() << "accepted";
        } catch (const VellumarkError& error) {
            // A substring match, so most cases give just the part that tells the chapter and the
            // key.
            EXPECT_NE(error.message().find(c.message), std::string::npos) << error.message();
        }
        // A stored record with such a list fails to read as a JSON type error.
        Json tags = Tags();
        // The rest of the record is a default one written to JSON, which leaves the list as the
        // part under test.
        tags["chapters"] = Json::parse(c.json);
        EXPECT_THROW((void)tags.get<Tags>(), Json::exception);
    }
}
