#include "records/artwork.h"

#include "base/base64.h"

#include <nlohmann/json.hpp>

namespace vellumark {

std::string Artwork::sniff(ByteView data) {
    return startsWith(data, 0, "\x89PNG") ? "image/png" : "image/jpeg";
}

Artwork::Artwork(Bytes bytes, std::optional<std::string> mimeType)
    : mime(mimeType ? std::move(*mimeType) : sniff(bytes)), data(std::move(bytes)) {}

void to_json(nlohmann::ordered_json& json, const Artwork& artwork) {
    json = nlohmann::ordered_json{{"mime", artwork.mime}, {"data", base64::encode(artwork.data)}};
}

void from_json(const nlohmann::ordered_json& json, Artwork& artwork) {
    artwork.mime = json.at("mime").get<std::string>();
    auto decoded = base64::decode(json.at("data").get<std::string>());
    if (!decoded) throw nlohmann::ordered_json::type_error::create(302, "artwork data is not Base64", &json);
    artwork.data = std::move(*decoded);
}

} // namespace vellumark
