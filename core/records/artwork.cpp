/*
 * Tells picture formats by their leading bytes and carries a cover to and from JSON as Base64. A
 * media type that comes with the data is kept as given; sniffing only fills in a missing one.
 */
#include "records/artwork.h"

#include "base/base64.h"

#include <nlohmann/json.hpp>
#include <string_view>

namespace vellumark {

namespace {

using namespace std::string_view_literals;

constexpr std::string_view pngSignature = "\x89PNG\r\n\x1A\n"sv;
constexpr std::string_view jpegSignature = "\xFF\xD8\xFF"sv;

} // namespace

ImageKind imageKind(ByteView data) {
    if (startsWith(data, 0, pngSignature)) return ImageKind::png;
    if (startsWith(data, 0, jpegSignature)) return ImageKind::jpeg;
    return ImageKind::none;
}

std::string Artwork::sniff(ByteView data) {
    // A media type is a guess for any bytes, so the start of the signature is enough.
    return startsWith(data, 0, pngSignature.substr(0, 4)) ? "image/png" : "image/jpeg";
}

Artwork::Artwork(Bytes data, std::optional<std::string> mimeType)
    : Artwork(SharedBytes(std::move(data)), std::move(mimeType)) {}

// Members are initialised in the order they are declared, mime before data_, so sniff reads the
// bytes before they are moved away.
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
