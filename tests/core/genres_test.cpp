/*
 * Checks the genre table in three directions: code to name, name to code, and the text of an ID3
 * genre field to a readable name. Unknown names fall back to code 12, while unresolvable
 * references stay as text.
 */
#include "records/genres.h"

#include <gtest/gtest.h>

using namespace vellumark;

TEST(Genres, NameByCode) {
    EXPECT_EQ(Genres::all.size(), 192u);
    // The table has 192 entries, so 191 is the last valid code; 192 and -1 lie just outside it.
    const std::pair<std::int64_t, std::optional<std::string>> cases[] = {
        {0, "Blues"},      {12, "Other"},       {78, "Rock & Roll"}, {186, "Podcast"},
        {191, "Psybient"}, {192, std::nullopt}, {-1, std::nullopt},  {255, std::nullopt},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(Genres::name(code), name) << code;
}

TEST(Genres, IndexByName) {
    // Case and surrounding blanks are ignored, but spelling is not: "Rock and Roll" misses "Rock &
    // Roll" and gets 12, "Other".
    const std::pair<std::string_view, int> cases[] = {
        {"  HIP-HOP \t", 7},
        {"Blues", 0},
        {"rock & roll", 78},
        {"Rock and Roll", 12},
        {"\u00A0Podcast\u00A0", 186}, // no-break spaces are spaces
        {"Podcast\n", 12},            // line breaks are not
        {"", 12},
        {"   ", 12},
        {"Unknown", 12},
        {"psybient", 191},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(Genres::index(name), code) << name;
}

TEST(Genres, ResolveID3References) {
    // Text behind a reference replaces it and is not resolved again, so "(13)(14)" gives "(14)".
    // The letter codes need their parentheses and capitals.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"(13)", "Pop"},
        {"13", "Pop"},
        {" \t(13) ", "Pop"},
        {"(+13)", "Pop"},
        {"+13", "Pop"},
        {"(0)", "Blues"},
        {"(191)", "Psybient"},
        {"(13)Indie Pop", "Indie Pop"},
        {"(13) Word", " Word"},
        {"(13)(14)", "(14)"},
        {"(192)", "(192)"},
        {"192", "192"},
        {"-1", "-1"},
        {"(-1)", "(-1)"},
        {"(RX)", "Remix"},
        {"(CR)", "Cover"},
        {"(rx)", "(rx)"},
        {"RX", "RX"},
        {"()", "()"},
        {"(13", "(13"},
        {"  (13  ", "(13"},
        {"((13)", "((13)"},
        {"  Indie pop  ", "Indie pop"},
        {"pop", "pop"},
        {"", ""},
        {"13 ", "Pop"},
        {"1 3", "1 3"},
    };
    for (const auto& [text, resolved] : cases) EXPECT_EQ(Genres::resolve(text), resolved) << text;
}
