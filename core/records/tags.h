#pragma once

#include "records/artwork.h"
#include "records/chapter_mark.h"

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace vellumark {

// Everything the user can edit about an episode, the same for every file format.
// An empty text means "not set".
struct Tags {
    std::string title;
    std::string subtitle;
    std::string artist;
    std::string albumArtist;
    std::string album;
    std::string track;
    std::string year;
    std::string genre;
    std::string comment;
    std::string composer;
    std::string copyright;
    std::string url;
    std::string podcastID;
    std::string feed;
    std::string podcastDescription;
    std::string episodeDescription;
    std::string category;
    std::string keywords;
    bool isPodcast = false;
    std::optional<Artwork> artwork;
    Chapters chapters;

    using TextKey = std::string Tags::*;
    static constexpr std::size_t textFieldCount = 18;

    // The text-field catalogue: names and members at the same index, in member order.
    static const std::array<std::string_view, textFieldCount> textNames;
    static const std::array<TextKey, textFieldCount> textKeys;

    // By-name access for the 18 text fields; other names read as absent and write nothing.
    std::optional<std::string> field(std::string_view name) const;
    void setField(std::string_view name, std::optional<std::string> value);

    bool operator==(const Tags&) const = default;
};

// Labels shown next to each text field, in catalogue order.
std::string_view textFieldLabel(std::string_view name);

// Keyed form: member names in declaration order; "artwork" only when present.
void to_json(nlohmann::ordered_json& json, const Tags& tags);
void from_json(const nlohmann::ordered_json& json, Tags& tags);

} // namespace vellumark
