#include "records/artwork.h"

#include "base/base64.h"

#include <nlohmann/json.hpp>

namespace vellumark {

std::string Artwork::sniff(ByteView data) {
    return startsWith(data, 0, "\x89PNG") ? "image/png" : "image/jpeg";
}

bool Artwork::isPNGOrJPEG(ByteView data) {
    return startsWith(data, 0, "\x89PNG") || startsWith(data, 0, "\xFF\xD8\xFF");
}

Artwork::Artwork(Bytes data, std::optional<std::string> mimeType)
    : Artwork(SharedBytes(std::move(data)), std::move(mimeType)) {}

Artwork::Artwork(SharedBytes data, std::optional<std::string> mimeType)
    : mime(mimeType ? std::move(*mimeType) : sniff(data)), data_(std::move(data)) {}

void to_json(nlohmann::ordered_json& json, const Artwork& artwork) {
    json =
        nlohmann::ordered_json{{"mime", artwork.mime}, {"data", base64::encode(artwork.bytes())}};
}

void from_json(const nlohmann::ordered_json& json, Artwork& artwork) {
    std::string mime = json.at("mime").get<std::string>();
    auto decoded = base64::decode(json.at("data").get<std::string>());
    if (!decoded)
        throw nlohmann::ordered_json::type_error::create(302, "artwork data is not Base64", &json);
    artwork = Artwork(std::move(*decoded), std::move(mime));
}

} // namespace vellumark
