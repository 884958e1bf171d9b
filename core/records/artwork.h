#pragma once

#include "base/shared_bytes.h"

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace vellumark {

// The largest picture read from a file the user names, for the cover and a chapter alike: far
// above any picture a podcast app shows, and an ID3 tag holds at most 256 MB.
constexpr std::size_t maxArtworkSize = std::size_t{64} << 20;

// The picture formats taken as they are, told by their signatures: PNG's eight bytes
// (89 50 4E 47 0D 0A 1A 0A) and JPEG's start of image followed by a marker (FF D8 FF).
enum class ImageKind { none, png, jpeg };
ImageKind imageKind(ByteView data);

// A cover image: its media type and the encoded image file, never decoded here.
//
// The image bytes are immutable and shared: copies of a record (an episode's saved tags and
// its working copy) hold one cover, not two. Equality still compares the bytes.
struct Artwork {
    std::string mime;

    // "image/png" for data starting 89 50 4E 47 (the first four bytes of PNG's signature),
    // "image/jpeg" for anything else.
    static std::string sniff(ByteView data);

    Artwork() = default;
    // Takes the bytes without copying them; the media type is sniffed when not given.
    explicit Artwork(Bytes data, std::optional<std::string> mime = std::nullopt);
    // Shares the bytes: a reader hands over the buffer it copied the cover into, or a part of
    // the file's bytes, so the cover is copied at most once.
    explicit Artwork(SharedBytes data, std::optional<std::string> mime = std::nullopt);

    // The encoded image, the only way to read it.
    ByteView bytes() const { return data_; }

    bool operator==(const Artwork& other) const = default;

private:
    SharedBytes data_;
};

// Keyed form: {"mime": text, "data": Base64 text}.
void to_json(nlohmann::ordered_json& json, const Artwork& artwork);
void from_json(const nlohmann::ordered_json& json, Artwork& artwork);

} // namespace vellumark
