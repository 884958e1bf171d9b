/*
 * Gives the text fields of an episode's tags access by name and turns whole records into JSON and
 * back. Parallel tables tie each field's name, member and label together by position, so lookups
 * and both JSON directions run off the same catalogue instead of naming each field. Writing emits
 * every text field, even an empty one, and reading relies on that by requiring them all.
 */
#include "records/tags.h"

#include "records/vellumark_error.h"

#include <nlohmann/json.hpp>

namespace vellumark {

// The three tables are laid out as columns by hand, one text field per column position.
// clang-format off
const std::array<std::string_view, Tags::textFieldCount> Tags::textNames = {
    "title",     "subtitle", "artist",    "albumArtist",        "album",
    "track",     "year",     "genre",     "comment",            "composer",
    "copyright", "url",      "podcastID", "feed",               "podcastDescription",
    "episodeDescription",    "category",  "keywords"};

// Each entry must sit at the position of its name above. All entries have the same type, so the
// compiler accepts two swapped ones, and a list one entry short still compiles with a null member
// pointer at the end.
const std::array<Tags::TextKey, Tags::textFieldCount> Tags::textKeys = {
    &Tags::title,     &Tags::subtitle, &Tags::artist,    &Tags::albumArtist, &Tags::album,
    &Tags::track,     &Tags::year,     &Tags::genre,     &Tags::comment,     &Tags::composer,
    &Tags::copyright, &Tags::url,      &Tags::podcastID, &Tags::feed,
    &Tags::podcastDescription,         &Tags::episodeDescription,          &Tags::category,
    &Tags::keywords};
// clang-format on

namespace {

// clang-format off
constexpr std::array<std::string_view, Tags::textFieldCount> labels = {
    "Title",    "Subtitle",  "Artist",   "Album artist", "Podcast (album)",    "Track",
    "Year",     "Genre",     "Comment",  "Composer",     "Copyright",          "Website (MP3 only)",
    "Podcast ID", "Feed URL", "Show description", "Episode description", "Category", "Keywords"};
// clang-format on

std::optional<std::size_t> textIndex(std::string_view name) {
    for (std::size_t i = 0; i < Tags::textNames.size(); ++i)
        if (Tags::textNames[i] == name) return i;
    return std::nullopt;
}

} // namespace

// A known field that is not set comes back as an empty string; an absent result means only that
// the name is not in the catalogue.
std::optional<std::string> Tags::field(std::string_view name) const {
    if (auto index = textIndex(name)) return this->*textKeys[*index];
    return std::nullopt;
}

void Tags::setField(std::string_view name, std::optional<std::string> value) {
    // An absent value clears the field, because an empty text is how the record says "not set".
    if (auto index = textIndex(name)) this->*textKeys[*index] = value.value_or("");
}

std::string_view textFieldLabel(std::string_view name) {
    auto index = textIndex(name);
    // The view points at a string literal, so it stays valid for the whole run; an unknown name
    // gives an empty one.
    return index ? labels[*index] : std::string_view{};
}

void to_json(nlohmann::ordered_json& json, const Tags& tags) {
    // Starting from a fresh object drops whatever `json` held and lets the insertion order below
    // set the order of the keys.
    json = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < Tags::textNames.size(); ++i)
        json[std::string(Tags::textNames[i])] = tags.*Tags::textKeys[i];
    json["isPodcast"] = tags.isPodcast;
    if (tags.artwork) json["artwork"] = *tags.artwork;
    json["chapters"] = tags.chapters;
}

void from_json(const nlohmann::ordered_json& json, Tags& tags) {
    // Filled apart from `tags`, so an exception halfway leaves the caller's record as it was.
    Tags read;
    // at() throws when the key is absent, and get() throws when the value is not a string.
    for (std::size_t i = 0; i < Tags::textNames.size(); ++i)
        read.*Tags::textKeys[i] = json.at(std::string(Tags::textNames[i])).get<std::string>();
    read.isPodcast = json.at("isPodcast").get<bool>();
    // A null artwork counts the same as no artwork.
    if (auto artwork = json.find("artwork"); artwork != json.end() && !artwork->is_null())
        read.artwork = artwork->get<Artwork>();
    try {
        // Only a VellumarkError is translated below; an absent "chapters" key throws the library's
        // own exception, which passes through.
        read.chapters = chaptersFromJson(json.at("chapters"));
    } catch (const VellumarkError& error) {
        // Every other broken member fails as the JSON library's own type error.
        throw nlohmann::ordered_json::type_error::create(302, error.message(), &json);
    }
    tags = std::move(read);
}

} // namespace vellumark
