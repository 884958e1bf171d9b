#include "template/template.h"

#include "base/base64.h"
#include "records/vellumark_error.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace vellumark {

namespace {

using Json = nlohmann::json; // std::map objects: members come out sorted by key

constexpr std::string_view formatTag = "vellumark-template";

bool isTextFieldName(std::string_view name) {
    return std::find(Tags::textNames.begin(), Tags::textNames.end(), name) != Tags::textNames.end();
}

// Line and column (both from 1, the column in characters) of the byte at `offset`; an
// offset at the end names the place just after the last character.
std::pair<std::size_t, std::size_t> lineAndColumn(ByteView bytes, std::size_t offset) {
    offset = std::min(offset, bytes.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (bytes[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    std::size_t column = 1;
    for (std::size_t i = lineStart; i < offset; ++i)
        if ((bytes[i] & 0xC0) != 0x80) ++column; // UTF-8 continuation bytes share a column
    return {line, column};
}

Json parse(ByteView bytes) {
    try {
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const Json::parse_error& error) {
        // `byte` counts from 1 and names the character the parser stopped at.
        std::size_t offset = error.byte > 0 ? error.byte - 1 : 0;
        auto [line, column] = lineAndColumn(bytes, offset);
        throw VellumarkError("This file is not valid JSON (line " + std::to_string(line) +
                             ", column " + std::to_string(column) + ").");
    } catch (const Json::exception&) {
        // The parser reports a number too large for a double without a position.
        throw VellumarkError("This file is not valid JSON.");
    }
}

std::optional<Artwork> readArtwork(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    for (const auto& [key, member] : value.items())
        if (!member.is_string()) return std::nullopt;
    auto base64 = value.find("base64");
    if (base64 == value.end()) return std::nullopt;
    auto data = base64::decode(base64->get_ref<const std::string&>());
    if (!data) return std::nullopt;
    auto mime = value.find("mime");
    if (mime == value.end()) return Artwork(std::move(*data));
    return Artwork(std::move(*data), mime->get<std::string>());
}

} // namespace

const std::array<std::string_view, 4> Template::episodeFields = {"title", "subtitle", "track",
                                                                 "episodeDescription"};

bool Template::isEpisodeField(std::string_view name) {
    return std::find(episodeFields.begin(), episodeFields.end(), name) != episodeFields.end();
}

Template::Template(std::string name, std::map<std::string, std::string> fields,
                   std::optional<bool> isPodcast, std::optional<Artwork> artwork)
    : name(std::move(name)), fields(std::move(fields)), isPodcast(isPodcast),
      artwork(std::move(artwork)) {}

Template Template::from(const Tags& tags, std::string name) {
    Template made(std::move(name));
    for (std::string_view field : Tags::textNames) {
        if (isEpisodeField(field)) continue;
        auto value = tags.field(field);
        if (value && !value->empty()) made.fields.emplace(field, std::move(*value));
    }
    // A non-podcast episode leaves the flag alone rather than forcing it off.
    if (tags.isPodcast) made.isPodcast = true;
    made.artwork = tags.artwork;
    return made;
}

void Template::apply(Tags& tags) const {
    for (const auto& [field, value] : fields) tags.setField(field, value);
    if (isPodcast) tags.isPodcast = *isPodcast;
    if (artwork) tags.artwork = *artwork;
}

Bytes Template::encoded() const {
    Json document = Json::object();
    document["format"] = formatTag;
    document["version"] = 1;
    document["name"] = name;
    Json fieldObject = Json::object();
    for (const auto& [field, value] : fields) fieldObject[field] = value;
    if (isPodcast) fieldObject["isPodcast"] = *isPodcast;
    document["fields"] = std::move(fieldObject);
    if (artwork)
        document["artwork"] = {{"mime", artwork->mime},
                               {"base64", base64::encode(artwork->bytes())}};
    // Text that is not valid UTF-8 is repaired with U+FFFD instead of failing the write.
    std::string text = document.dump(2, ' ', false, Json::error_handler_t::replace);
    text.push_back('\n');
    return Bytes(text.begin(), text.end());
}

Template Template::decode(ByteView bytes) {
    const Json document = parse(bytes);
    // Only references into the document below: copying a deeply nested value would recurse.
    auto format = document.is_object() ? document.find("format") : document.end();
    if (!document.is_object() || format == document.end() || !format->is_string() ||
        format->get_ref<const std::string&>() != formatTag)
        throw VellumarkError("This is not a Vellumark template.");

    auto nameMember = document.find("name");
    Template decoded(nameMember != document.end() && nameMember->is_string()
                         ? nameMember->get<std::string>()
                         : "Untitled");

    auto fieldMember = document.find("fields");
    if (fieldMember != document.end() && fieldMember->is_object()) {
        for (const auto& [key, value] : fieldMember->items()) {
            if (key == "isPodcast") {
                if (value.is_boolean()) decoded.isPodcast = value.get<bool>();
            } else if (value.is_string() && isTextFieldName(key)) {
                decoded.fields[key] = value.get<std::string>();
            }
        }
    }

    auto artworkMember = document.find("artwork");
    if (artworkMember != document.end()) decoded.artwork = readArtwork(*artworkMember);
    return decoded;
}

} // namespace vellumark
