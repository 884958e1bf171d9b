#include "base/text.h"
#include "io/file_bytes.h"
#include "mp4/mp4.h"
#include "records/genres.h"
#include "records/vellumark_error.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vellumark::MP4 {

const std::array<Item, 20> items = {{
    {"\u00A9nam", ItemKind::text, &Tags::title, dataTypeUTF8},
    {"desc", ItemKind::text, &Tags::subtitle, dataTypeUTF8},
    {"\u00A9ART", ItemKind::text, &Tags::artist, dataTypeUTF8},
    {"aART", ItemKind::text, &Tags::albumArtist, dataTypeUTF8},
    {"\u00A9alb", ItemKind::text, &Tags::album, dataTypeUTF8},
    {"\u00A9day", ItemKind::text, &Tags::year, dataTypeUTF8},
    {"\u00A9gen", ItemKind::text, &Tags::genre, dataTypeUTF8},
    {"\u00A9cmt", ItemKind::text, &Tags::comment, dataTypeUTF8},
    {"\u00A9wrt", ItemKind::text, &Tags::composer, dataTypeUTF8},
    {"cprt", ItemKind::text, &Tags::copyright, dataTypeUTF8},
    {"egid", ItemKind::text, &Tags::podcastID, dataTypeImplicit},
    {"purl", ItemKind::text, &Tags::feed, dataTypeImplicit},
    {"ldes", ItemKind::text, &Tags::podcastDescription, dataTypeUTF8},
    {"\u00A9lyr", ItemKind::text, &Tags::episodeDescription, dataTypeUTF8},
    {"catg", ItemKind::text, &Tags::category, dataTypeUTF8},
    {"keyw", ItemKind::text, &Tags::keywords, dataTypeUTF8},
    {"trkn", ItemKind::trackNumber, &Tags::track, dataTypeImplicit},
    {"gnre", ItemKind::genreNumber, &Tags::genre, dataTypeImplicit},
    {"pcst", ItemKind::podcastFlag, nullptr, dataTypeInteger},
    {"covr", ItemKind::cover, nullptr, dataTypeJPEG},
}};

const std::span<const Item, 16> textItems = std::span(items).first<16>();

namespace {

const Item* catalogueItem(std::string_view type) {
    for (const Item& item : items)
        if (item.type == type) return &item;
    return nullptr;
}

// Milliseconds of `units` at `scale` units per second, rounded half away from zero; absent
// when the result does not fit a signed 64-bit count.
std::optional<std::int64_t> milliseconds(double units, double scale) {
    const double ms = std::round(units / scale * 1000.0);
    if (!(ms >= -0x1p63 && ms < 0x1p63)) return std::nullopt;
    return static_cast<std::int64_t>(ms);
}

void readTrackNumber(ByteView value, Tags& tags) {
    const std::uint16_t track = be16(value, 2);
    const std::uint16_t total = be16(value, 4);
    if (track == 0)
        tags.track.clear();
    else if (total == 0)
        tags.track = std::to_string(track);
    else
        tags.track = std::to_string(track) + "/" + std::to_string(total);
}

void readGenreNumber(ByteView value, Tags& tags) {
    if (value.size() < 2 || !tags.genre.empty()) return;
    const std::uint16_t number = be16(value, 0);
    if (number >= 1 && number <= Genres::count) tags.genre = Genres::all[number - 1];
}

std::string coverMime(std::uint32_t dataType, ByteView value) {
    if (dataType == dataTypePNG) return "image/png";
    if (dataType == dataTypeJPEG) return "image/jpeg";
    return Artwork::sniff(value);
}

// A number piece of the track text: spaces and tabs around it, an optional sign; 0 otherwise.
std::int64_t trackPiece(std::string_view piece) {
    std::int64_t value = 0;
    if (!text::parseInteger(text::trimSpacesAndTabs(piece), value)) return 0;
    return value;
}

} // namespace

std::string utf8(ByteView bytes) {
    return text::fromUTF8(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool readItem(const Atom& item, Tags& tags, ByteView file,
              const std::shared_ptr<const void>& owner) {
    const AtomPtr data = item.child("data");
    if (!data || data->content().size() < 8) return false;
    const ByteView payload = data->content();
    const std::uint32_t dataType = u32(payload, 0) & 0xFFFFFF;
    const ByteView value = payload.subspan(8);

    const Item* entry = catalogueItem(item.type);
    if (!entry) return false;
    switch (entry->kind) {
    case ItemKind::text:
        tags.*(entry->member) = utf8(value);
        return true;
    case ItemKind::trackNumber:
        if (value.size() < 6) return false;
        readTrackNumber(value, tags);
        return true;
    case ItemKind::genreNumber:
        readGenreNumber(value, tags);
        return true;
    case ItemKind::podcastFlag:
        tags.isPodcast = false;
        for (std::uint8_t byte : value)
            if (byte != 0) tags.isPodcast = true;
        return true;
    case ItemKind::cover:
        if (tags.artwork) return false;
        // At most one copy of the cover: the tree may be a view of bytes the record outlives.
        tags.artwork = Artwork(shareOrCopy(owner, file, value), coverMime(dataType, value));
        return true;
    }
    return false;
}

namespace {

// A cover item may hold several images; the record takes the first. The others are kept as a
// cover item of their own, which the writer puts back after the rebuilt one, so a save never
// drops an image the user did not remove.
std::optional<Bytes> furtherCovers(const Atom& item) {
    if (item.type != "covr" || !item.children) return std::nullopt;
    AtomList rest;
    bool first = true;
    for (const AtomPtr& child : *item.children) {
        if (child->type != "data") continue;
        if (!first) rest.push_back(child);
        first = false;
    }
    if (rest.empty()) return std::nullopt;
    return Atom("covr", {}, std::move(rest)).serialized();
}

// Gives each chapter the link and kept boxes of the text sample that starts at the same time
// (the Nero list and the track are written together, so their starts agree).
void takeLinks(Chapters& chapters, const Chapters& track) {
    std::size_t next = 0;
    for (ChapterMark& chapter : chapters) {
        while (next < track.size() && track[next].start < chapter.start) ++next;
        if (next == track.size()) break;
        if (track[next].start != chapter.start) continue;
        chapter.url = track[next].url;
        chapter.kept = track[next].kept;
        ++next;
    }
}

} // namespace

std::optional<std::int64_t> movieDuration(const Atom& moov) {
    const AtomPtr header = moov.child("mvhd");
    if (!header || header->content().size() < 20) return std::nullopt;
    const ByteView payload = header->content();
    std::uint32_t scale = 0;
    std::uint64_t duration = 0;
    if (payload[0] == 1 && payload.size() >= 32) {
        scale = u32(payload, 20);
        duration = be64(payload, 24);
    } else {
        scale = u32(payload, 12);
        duration = u32(payload, 16);
    }
    if (scale == 0) return std::nullopt;
    // In a fragmented movie the header counts only the samples before the fragments; the whole
    // length is in "mvex" > "mehd" when the movie says it at all.
    if (const AtomPtr extends = moov.child("mvex")) {
        const ByteView content = extends->content();
        const std::vector<TopLevel> inside = atomsWithin(content, 0, content.size());
        const auto found = std::find_if(inside.begin(), inside.end(),
                                        [](const TopLevel& entry) { return entry.type == "mehd"; });
        if (found == inside.end()) return std::nullopt;
        const auto at = static_cast<std::size_t>(contentStart(content, *found));
        const auto end = static_cast<std::size_t>(found->start + found->size);
        if (at + 8 > end) return std::nullopt;
        const bool wide = content[at] == 1;
        if (wide && at + 12 > end) return std::nullopt;
        duration = wide ? be64(content, at + 4) : u32(content, at + 4);
    }
    return milliseconds(static_cast<double>(duration), static_cast<double>(scale));
}

std::optional<std::pair<int, int>> trackNumbers(std::string_view text) {
    std::vector<std::int64_t> numbers;
    std::size_t from = 0;
    while (from <= text.size() && numbers.size() < 2) {
        std::size_t slash = text.find('/', from);
        if (slash == std::string_view::npos) slash = text.size();
        if (slash > from) numbers.push_back(trackPiece(text.substr(from, slash - from)));
        from = slash + 1;
    }
    if (numbers.empty() || numbers[0] < 1) return std::nullopt;
    const auto limit = [](std::int64_t n) { return static_cast<int>(n > 65535 ? 65535 : n); };
    const int total = numbers.size() < 2 || numbers[1] < 1 ? 0 : limit(numbers[1]);
    return std::pair{limit(numbers[0]), total};
}

TaggedFile read(ByteView data, const std::shared_ptr<const void>& owner) {
    MemorySource source(data, owner);
    return read(source);
}

TaggedFile read(ByteSource& data) {
    const auto entry = firstTopLevel(data, "moov");
    if (!entry) throw VellumarkError("This MP4 file has no movie header (moov atom).");
    const Piece movie = data.read(static_cast<std::uint64_t>(entry->start),
                                  static_cast<std::uint64_t>(entry->size));
    // Views into the movie's bytes: the read copies only what the record keeps, never the
    // sample tables.
    const TopLevel atStart{entry->type, 0, entry->size};
    const AtomPtr moov = parseViews(movie.bytes, "moov",
                                    static_cast<std::size_t>(contentStart(movie.bytes, atStart)),
                                    movie.bytes.size(), false);

    TaggedFile file;
    file.format = AudioFormat::mp4;
    MP4State state;
    if (const AtomPtr list = moov->path("udta", "meta", "ilst"))
        for (const AtomPtr& item : *list->children) {
            if (!readItem(*item, file.tags, movie.bytes, movie.owner))
                state.rawItems.push_back(item->originalBytes());
            else if (auto covers = furtherCovers(*item))
                state.rawItems.push_back(std::move(*covers));
        }

    file.duration = movieDuration(*moov);

    Chapters chapters;
    const std::vector<ChapterPicture> pictures = chapterPictures(*moov, data);
    state.quickTimeChapters = quickTimeTitles(*moov, data);
    if (state.quickTimeChapters) attachPictures(*state.quickTimeChapters, pictures);
    if (const AtomPtr chpl = moov->path("udta", "chpl")) {
        chapters = readNero(chpl->content());
        if (!chapters.empty()) chapters = normalized(std::move(chapters), file.duration);
        // The Nero list has no place for links and pictures: the QuickTime track gives them.
        if (state.quickTimeChapters) takeLinks(chapters, *state.quickTimeChapters);
        attachPictures(chapters, pictures);
    } else if (state.quickTimeChapters && !state.quickTimeChapters->empty()) {
        chapters = normalized(*state.quickTimeChapters, file.duration);
        state.hasQuickTimeChapters = true;
    }
    file.tags.chapters = std::move(chapters);
    file.mp4 = std::move(state);
    return file;
}

} // namespace vellumark::MP4
