#pragma once

#include "base/bytes.h"
#include "base/uuid.h"
#include "records/artwork.h"
#include "records/tags.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vellumark {

// A named set of show-level fields that can be applied to any number of episodes.
// A name in `fields` overwrites that text field; an absent flag or artwork leaves it alone.
struct Template {
    UUID id = UUID::random(); // identity while the program runs; never written to the file
    std::string name;
    std::map<std::string, std::string> fields;
    std::optional<bool> isPodcast;
    std::optional<Artwork> artwork;

    // Text fields that belong to one episode: `from` never copies them.
    static const std::array<std::string_view, 4> episodeFields;
    static bool isEpisodeField(std::string_view name);

    explicit Template(std::string name, std::map<std::string, std::string> fields = {},
                      std::optional<bool> isPodcast = std::nullopt,
                      std::optional<Artwork> artwork = std::nullopt);

    // The non-empty show-level text fields, the podcast flag when set, and the cover.
    static Template from(const Tags& tags, std::string name);

    // Overwrites the fields, flag and cover the template holds; never removes anything.
    void apply(Tags& tags) const;

    // The JSON document: pretty-printed, keys sorted, "/" not escaped.
    Bytes encoded() const;

    // Throws VellumarkError for bytes that are not JSON or not a template document.
    // Malformed optional parts fall back to their defaults.
    static Template decode(ByteView bytes);

    bool operator==(const Template&) const = default;
};

} // namespace vellumark
