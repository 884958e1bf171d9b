// The 128-byte ID3v1.1 trailer at the end of an MP3 file.
#include "base/text.h"
#include "id3/id3.h"
#include "records/genres.h"

#include <algorithm>

namespace vellumark::ID3 {

namespace {

// Bytes [from, to) up to the first zero byte, as ISO-8859-1 text trimmed of spaces and tabs.
std::string field(ByteView trailer, std::size_t from, std::size_t to) {
    const ByteView bytes = slice(trailer, from, to);
    const auto zero = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return text::trimSpacesAndTabs(
        text::latin1(bytes.first(static_cast<std::size_t>(zero - bytes.begin()))));
}

// ISO-8859-1 bytes of `value`, cut or padded with zero bytes to exactly `width`.
void appendFixed(Bytes& out, std::string_view value, std::size_t width) {
    Bytes bytes = text::latin1Bytes(value);
    bytes.resize(width, 0);
    append(out, bytes);
}

// The first non-empty piece of "3/12" or "/12", clamped to a byte; 0 when it is no number.
std::uint8_t trackByte(std::string_view track) {
    std::string_view piece;
    for (std::size_t pos = 0; pos <= track.size();) {
        const std::size_t slash = std::min(track.find('/', pos), track.size());
        if (slash > pos) {
            piece = track.substr(pos, slash - pos);
            break;
        }
        pos = slash + 1;
    }
    std::int64_t number = 0;
    if (!text::parseInteger(piece, number) || number < 0) return 0;
    return static_cast<std::uint8_t>(std::min<std::int64_t>(number, 255));
}

} // namespace

void readV1(ByteView trailer, Tags& tags) {
    if (trailer.size() < v1Size) return;
    trailer = trailer.last(v1Size);
    tags.title = field(trailer, 3, 33);
    tags.artist = field(trailer, 33, 63);
    tags.album = field(trailer, 63, 93);
    tags.year = field(trailer, 93, 97);
    if (trailer[125] != 0) {
        tags.comment = field(trailer, 97, 127); // version 1.0: the comment runs to the genre
    } else if (trailer[126] != 0) {
        tags.comment = field(trailer, 97, 125);
        tags.track = std::to_string(trailer[126]);
    } else {
        tags.comment = field(trailer, 97, 127);
    }
    tags.genre = Genres::name(trailer[127]).value_or("");
}

Bytes v1Tag(const Tags& tags) {
    Bytes out;
    out.reserve(v1Size);
    append(out, std::string_view("TAG"));
    appendFixed(out, tags.title, 30);
    appendFixed(out, tags.artist, 30);
    appendFixed(out, tags.album, 30);
    appendFixed(out, text::prefixScalars(tags.year, 4), 4);
    appendFixed(out, tags.comment, 28);
    out.push_back(0);
    out.push_back(trackByte(tags.track));
    out.push_back(Genres::index(tags.genre));
    return out;
}

} // namespace vellumark::ID3
