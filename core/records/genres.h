#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumark::Genres {

constexpr std::size_t count = 192;
constexpr std::uint8_t other = 12;

extern const std::array<std::string_view, count> all;

// The table name for codes 0–191; absent for anything else.
std::optional<std::string> name(std::int64_t code);

// The code of the table name equal to `genre` ignoring case and surrounding spaces;
// 12 ("Other") when none is.
std::uint8_t index(std::string_view genre);

// Turns an ID3 genre text such as "(13)" or "13" into its name; other texts come back trimmed.
std::string resolve(std::string_view genre);

} // namespace vellumark::Genres
