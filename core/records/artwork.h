#pragma once

#include "base/bytes.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

namespace vellumark {

// A cover image: its media type and the encoded image file, never decoded here.
struct Artwork {
    std::string mime;
    Bytes data;

    // "image/png" for data starting 89 50 4E 47, "image/jpeg" for anything else.
    static std::string sniff(ByteView data);

    Artwork() = default;
    explicit Artwork(Bytes data, std::optional<std::string> mime = std::nullopt);

    // The encoded image; callers outside the format code read the bytes only through here.
    ByteView bytes() const { return data; }

    bool operator==(const Artwork&) const = default;
};

// Keyed form: {"mime": text, "data": Base64 text}.
void to_json(nlohmann::ordered_json& json, const Artwork& artwork);
void from_json(const nlohmann::ordered_json& json, Artwork& artwork);

} // namespace vellumark
