/*
 * Translates between numeric genre codes and their names, using one fixed table in which a name's
 * position is its code. Going from code to name, a bad code gives an absent value; going from name
 * to code, an unknown name gives the code for "Other". ID3 genre texts, which may hold a number, a
 * number in parentheses or free text, go through the same range check before the table is read.
 */
#include "records/genres.h"

#include "base/text.h"

namespace vellumark::Genres {

// The ID3v1 genre list with the Winamp extensions; the position is the code.
// clang-format off
const std::array<std::string_view, count> all = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz",
    "Metal", "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno",
    "Industrial", "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno",
    "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental",
    "Acid", "House", "Game", "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk",
    "Space", "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave",
    "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy",
    "Cult", "Gangsta", "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
    "Cabaret", "New Wave", "Psychedelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal",
    "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk",
    "Folk-Rock", "National Folk", "Swing", "Fast Fusion", "Bebop", "Latin", "Revival", "Celtic",
    "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock",
    "Symphonic Rock", "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour",
    "Speech", "Chanson", "Opera", "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus",
    "Porn Groove", "Satire", "Slow Jam", "Club", "Tango", "Samba", "Folklore", "Ballad",
    "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock", "Drum Solo", "A Cappella",
    "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House", "Hardcore Techno", "Terror",
    "Indie", "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangsta Rap", "Heavy Metal",
    "Black Metal", "Crossover", "Contemporary Christian", "Christian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "JPop", "Synthpop", "Abstract", "Art Rock", "Baroque", "Bhangra",
    "Big Beat", "Breakbeat", "Chillout", "Downtempo", "Dub", "EBM", "Eclectic", "Electro",
    "Electroclash", "Emo", "Experimental", "Garage", "Global", "IDM", "Illbient", "Industro-Goth",
    "Jam Band", "Krautrock", "Leftfield", "Lounge", "Math Rock", "New Romantic", "Nu-Breakz",
    "Post-Punk", "Post-Rock", "Psytrance", "Shoegaze", "Space Rock", "Trop Rock", "World Music",
    "Neoclassical", "Audiobook", "Audio Theatre", "Neue Deutsche Welle", "Podcast", "Indie Rock",
    "G-Funk", "Dubstep", "Garage Rock", "Psybient"};
// clang-format on

std::optional<std::string> name(std::int64_t code) {
    // Both bounds are tested on the signed value before the cast below: -1 cast to size_t would
    // become a huge index. Code 191 is the last one accepted.
    if (code < 0 || code >= static_cast<std::int64_t>(count)) return std::nullopt;
    return std::string(all[static_cast<std::size_t>(code)]);
}

std::uint8_t index(std::string_view genre) {
    // Lowercased once here, then compared with each lowercased table name, so " pop " finds "Pop"
    // and gives 13.
    const std::string wanted = text::lowercased(text::trimSpacesAndTabs(genre));
    // The cast to eight bits loses nothing, since the highest code is 191.
    for (std::size_t code = 0; code < count; ++code)
        if (text::lowercased(all[code]) == wanted) return static_cast<std::uint8_t>(code);
    // A blank genre ends here too, so a result of 12 does not tell a real "Other" from a text the
    // table lacks.
    return other;
}

namespace {

std::optional<std::string> nameForNumber(std::string_view digits) {
    std::int64_t code = 0;
    // Text that does not parse is reported just like a number outside the table, so callers have
    // one absent case to handle.
    if (!text::parseInteger(digits, code)) return std::nullopt;
    return name(code);
}

} // namespace

std::string resolve(std::string_view genre) {
    const std::string trimmed = text::trimSpacesAndTabs(genre);
    // A view into `trimmed`, which has to stay alive and unchanged while `t` and the pieces cut
    // from it are in use.
    const std::string_view t = trimmed;
    if (t.starts_with('(')) {
        if (auto close = t.find(')'); close != std::string_view::npos) {
            std::string_view inner = t.substr(1, close - 1);
            std::string_view rest = t.substr(close + 1);
            // Text after the parenthesis wins over the code before it: "(4)Eurodisco" gives
            // "Eurodisco", and the 4 is dropped.
            if (!rest.empty()) return std::string(rest);
            if (auto named = nameForNumber(inner)) return *named;
            // These two codes are letters, so the table cannot hold them; they are matched in
            // capitals only.
            if (inner == "RX") return "Remix";
            if (inner == "CR") return "Cover";
            // An unknown code keeps its parentheses: "(200)" comes back as "(200)".
            return trimmed;
        }
    }
    // Reached by text without an opening parenthesis, and by text whose parenthesis is never
    // closed.
    if (auto named = nameForNumber(t)) return *named;
    return trimmed;
}

} // namespace vellumark::Genres
