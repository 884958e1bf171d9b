#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vellumark {

// A random (version 4) 128-bit identifier.
struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    static UUID random();
    // The standard 36-character upper-case form, e.g. "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string text() const;

    bool operator==(const UUID&) const = default;
};

} // namespace vellumark
