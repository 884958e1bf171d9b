// Turning the frames of an ID3v2 tag into the tag record, keeping what it does not hold.
#include "base/text.h"
#include "id3/id3.h"
#include "id3/id3_catalogue.h"
#include "records/genres.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace vellumark::ID3 {

namespace {

// Moves the content of parsed frames into Tags; frames without a place there go to a raw list for
// the next save, apart from some that are dropped. interpret drives the work: prepare renames
// version 2.2 frames and undoes format flags, takeFrame picks a handler by id, and Walk carries
// what later frames can still change. Pictures and chapters are settled after the last frame,
// since a front cover or a table of contents may come late. The payload decoders further down
// answer nullopt when the fixed fields do not fit.
std::size_t findZero(ByteView bytes, std::size_t from) {
    for (std::size_t p = from; p < bytes.size(); ++p)
        if (bytes[p] == 0) return p;
    return bytes.size();
}

// Needed where a string is read to the end of its payload, because a terminator stored there would
// otherwise become part of the text.
void dropTrailingNuls(std::string& text) {
    while (!text.empty() && text.back() == '\0') text.pop_back();
}

// Chapters by element id, in the order first seen; a repeated id replaces the chapter.
class ChapterMap {
public:
    void store(std::string id, ChapterMark mark) {
        // The current size is the index a new chapter is about to get; for a known id try_emplace
        // leaves the old index alone. Ids a, b, a therefore leave two marks, with the second a in
        // slot 0.
        auto [it, inserted] = index_.try_emplace(std::move(id), marks_.size());
        if (inserted)
            marks_.push_back(std::move(mark));
        else
            marks_[it->second] = std::move(mark);
    }
    // The pointer goes into marks_, so a later store may invalidate it; look chapters up once the
    // walk has ended.
    const ChapterMark* find(const std::string& id) const {
        auto it = index_.find(id);
        return it == index_.end() ? nullptr : &marks_[it->second];
    }
    Chapters byStart() const {
        Chapters sorted = marks_;
        // The sort is stable, so chapters with equal start times stay in the order first seen.
        std::stable_sort(
            sorted.begin(), sorted.end(),
            [](const ChapterMark& a, const ChapterMark& b) { return a.start < b.start; });
        return sorted;
    }

private:
    // Maps an element id to its position in marks_. Nothing is erased from marks_, so the
    // positions stay valid.
    std::unordered_map<std::string, std::size_t> index_;
    Chapters marks_;
};

// Everything one interpretation holds until its last frame.
struct Walk {
    Tags& tags;
    std::vector<RawFrame>& raw;
    int major;
    // Set by either year frame, so that a TYER arriving after a TDRC is ignored.
    bool yearTaken = false;
    // Pictures not taken as the front cover. They wait here because one of them may still become
    // the artwork; the rest go to raw at the end.
    std::vector<Frame> otherPictures;
    ChapterMap chapters;
    // Unset until a top-level table decodes. Once set, even to an empty list, it decides which
    // chapters appear and in what order.
    std::optional<std::vector<std::string>> tocChildren;
    // Receives the frames embedded in the winning table; null when the caller does not want them.
    std::vector<RawFrame>* tocFrames;
    std::optional<std::int64_t> length;
};

std::optional<std::int64_t> parseLength(ByteView payload) {
    std::int64_t value = 0;
    // A negative length is as unusable as text that is not a number.
    if (text::parseInteger(text::trimSpacesAndTabs(text(payload)), value) && value >= 0)
        return value;
    return std::nullopt;
}

// Sets a comment-like field from the first frame without a description; everything else is kept.
void takeLanguageFrame(Walk& walk, const Frame& frame, std::string& field) {
    const auto decoded = langText(frame.payload);
    // With two frames lacking a description, "A" then "B", the field becomes "A" and the second
    // frame goes to raw.
    if (!decoded || !decoded->first.empty() || !field.empty())
        keep(frame, walk.raw);
    else
        field = decoded->second;
}

// Follows the same rule as takeLanguageFrame: the first frame with an empty description fills the
// field, and described, undecodable or further ones go to raw.
void takeUserURL(Walk& walk, const Frame& frame, std::string& field) {
    if (!field.empty()) return keep(frame, walk.raw);
    const auto decoded = userURL(frame.payload);
    if (!decoded || !decoded->first.empty()) return keep(frame, walk.raw);
    field = decoded->second;
}

void takePicture(Walk& walk, Frame& frame) {
    if (!walk.tags.artwork) {
        // The cover shares the frame's bytes rather than copying them.
        auto decoded = picture(frame.payload);
        // Picture type 3 is the front cover. Other types wait in otherPictures, as does a second
        // cover once the artwork is set.
        if (decoded && decoded->first == 3) {
            walk.tags.artwork = std::move(decoded->second);
            return;
        }
    }
    // The frame is moved from and must not be read afterwards. When it is interpret's scratch
    // frame, prepare assigns it anew before its next use.
    walk.otherPictures.push_back(std::move(frame));
}

// rule.field is a null member pointer for the picture and podcast rows, so those two cases must
// not dereference it.
void takeCatalogueFrame(Walk& walk, const FrameRule& rule, Frame& frame) {
    Tags& tags = walk.tags;
    switch (rule.kind) {
    case FrameKind::text:
        tags.*rule.field = text(frame.payload);
        break;
    case FrameKind::yearV23:
        // TDRC "2021-03-04" wins over TYER "2021" in either order: here the later TYER is skipped,
        // and the other way round TDRC overwrites it.
        if (walk.yearTaken) break;
        tags.*rule.field = text(frame.payload);
        walk.yearTaken = true;
        break;
    case FrameKind::yearV24:
        tags.*rule.field = text(frame.payload);
        walk.yearTaken = true;
        break;
    case FrameKind::genre:
        tags.*rule.field = Genres::resolve(text(frame.payload));
        break;
    case FrameKind::language:
        takeLanguageFrame(walk, frame, tags.*rule.field);
        break;
    case FrameKind::userURL:
        takeUserURL(walk, frame, tags.*rule.field);
        break;
    // The first byte tells the two forms apart: encoding bytes run from 0 to 3, while the 'h' that
    // starts a web address is 0x68.
    case FrameKind::feed:
        // Some writers store the bare address without an encoding byte.
        if (!frame.payload.empty() && frame.payload[0] <= 3)
            tags.*rule.field = text(frame.payload);
        else
            tags.*rule.field = text::trimControlCharacters(text::latin1(frame.payload));
        break;
    case FrameKind::picture:
        takePicture(walk, frame);
        break;
    case FrameKind::podcast:
        tags.isPodcast = true;
        break;
    }
}

// The catalogue is asked first; the ids handled below it feed the walk rather than a single field
// of Tags.
void takeFrame(Walk& walk, Frame& frame) {
    if (const FrameRule* rule = catalogueRule(frame.id))
        return takeCatalogueFrame(walk, *rule, frame);
    if (frame.id == "TLEN") {
        walk.length = parseLength(frame.payload);
    } else if (frame.id == "CHAP") {
        // The version is passed on because the frames embedded in a chapter have headers in the
        // layout of the enclosing tag.
        if (auto decoded = chapter(frame.payload, walk.major))
            walk.chapters.store(std::move(decoded->first), std::move(decoded->second));
        else
            keep(frame, walk.raw);
    } else if (frame.id == "CTOC") {
        // The first top-level table wins; tables of contents are rebuilt on writing.
        if (walk.tocChildren) return;
        // A table without the top-level flag, or one that does not decode, is dropped and leaves
        // the place open for a later one.
        if (auto decoded = toc(frame.payload); decoded && decoded->second) {
            walk.tocChildren = std::move(decoded->first);
            if (walk.tocFrames) *walk.tocFrames = tocFrames(frame.payload, walk.major);
        }
    } else {
        keep(frame, walk.raw);
    }
}

// The frame as it is to be interpreted, undoing what its flags changed (a changed copy goes
// to `scratch`); nullptr when it is dropped or can only be kept as stored (compressed or
// encrypted).
Frame* prepare(Frame& frame, int major, std::vector<RawFrame>& raw, Frame& scratch) {
    if (major == 2) {
        auto name = v22Name(frame.id);
        if (!name) return nullptr;
        scratch = {std::move(*name), frame.flags, {}};
        // The picture frame is the one renamed frame whose payload is rebuilt here, since version
        // 2.2 names the image format with three letters instead of a media type.
        scratch.payload =
            scratch.id == "APIC" ? SharedBytes(v22PictureToAPIC(frame.payload)) : frame.payload;
        return &scratch;
    }
    if (frame.flags.size() != 2 || (major != 3 && major != 4)) return &frame;
    const std::uint8_t format = frame.flags[1];
    // Version 2.3 marks compression with 0x80 and encryption with 0x40, version 2.4 with 0x08 and
    // 0x04. The frame is kept with its flags, which still describe its bytes.
    if (major == 3 ? format >= 0x40 : (format & 0x0C) != 0) {
        keep(frame, raw);
        return nullptr;
    }
    // Version 2.3 marks a grouping byte with 0x20, version 2.4 with 0x40; either way the
    // byte sits before the frame's content and is not part of it.
    const std::uint8_t grouping = major == 3 ? 0x20 : 0x40;
    if (format == 0 || (major == 3 && !(format & grouping))) return &frame;

    scratch = frame;
    // The extra bytes are removed below, so the flag byte must go too; a frame kept with it would
    // announce content it no longer has.
    scratch.flags[1] = 0x00;
    SharedBytes& payload = scratch.payload;
    // The order follows the layout in the frame: grouping byte, four-byte length, then content.
    // For a version 2.4 flag byte of 0x43 and a 12-byte payload, 1 and then 4 bytes are cut, and
    // the remaining 7 are resynchronised.
    if ((format & grouping) && !payload.empty()) payload = payload.from(1);
    if (major == 3) return &scratch;
    if ((format & 0x01) && payload.size() >= 4) payload = payload.from(4);
    if (format & 0x02) payload = deunsync(payload);
    return &scratch;
}

// With a table, its order wins over the start times: chapters a, b, c under a table naming c, a, x
// come out as c, a. Names without a chapter are skipped, and unlisted chapters are left out.
Chapters orderedChapters(const Walk& walk) {
    if (!walk.tocChildren) return walk.chapters.byStart();
    Chapters ordered;
    for (const std::string& id : *walk.tocChildren) {
        if (const ChapterMark* mark = walk.chapters.find(id)) {
            ordered.push_back(*mark);
            ordered.back().id = UUID::random(); // a child listed twice must not share an identity
        }
    }
    return ordered;
}

} // namespace

// An id that is not in the table gives nullopt, which makes prepare and chapter drop the frame.
std::optional<std::string> v22Name(std::string_view id) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> names = {{
        {"TT2", "TIT2"},
        {"TT3", "TIT3"},
        {"TP1", "TPE1"},
        {"TP2", "TPE2"},
        {"TAL", "TALB"},
        {"TYE", "TYER"},
        {"TCO", "TCON"},
        {"COM", "COMM"},
        {"TCM", "TCOM"},
        {"TCR", "TCOP"},
        {"WXX", "WXXX"},
        {"ULT", "USLT"},
        {"PIC", "APIC"},
        {"TLE", "TLEN"},
        {"TRK", "TRCK"},
    }};
    for (const auto& [v22, v23] : names)
        if (v22 == id) return std::string(v23);
    return std::nullopt;
}

std::optional<std::int64_t> interpret(std::vector<Frame> frames, int major, Tags& tags,
                                      std::vector<RawFrame>& raw,
                                      std::vector<RawFrame>* tocFrames) {
    // The values are matched to Walk's fields by position, so a change to the order of its fields
    // must be repeated here.
    Walk walk{tags, raw, major, false, {}, {}, {}, tocFrames, {}};
    // prepare may return a pointer to this frame, so it must outlive the loop body; its content
    // lasts until the next frame is prepared.
    Frame scratch;
    for (Frame& stored : frames)
        if (Frame* frame = prepare(stored, major, raw, scratch)) takeFrame(walk, *frame);

    // A file without a front cover still shows the first picture that decodes.
    auto& others = walk.otherPictures;
    if (!tags.artwork) {
        for (auto it = others.begin(); it != others.end(); ++it) {
            if (auto decoded = picture(it->payload)) {
                tags.artwork = std::move(decoded->second);
                // The chosen picture leaves the list so that it is not also written back as a raw
                // frame. Erasing invalidates the iterator, hence the immediate break.
                others.erase(it);
                break;
            }
        }
    }
    for (const Frame& other : others) keep(other, raw);

    // Has to wait for the whole walk, because a table of contents may precede the chapters it
    // names.
    tags.chapters = orderedChapters(walk);
    return walk.length;
}

// Copies the payload, so the raw frame does not depend on the file's buffer. Version 2.2 frames
// have no flags and get two zero bytes, the size later headers need.
void keep(const Frame& frame, std::vector<RawFrame>& raw) {
    const ByteView payload = frame.payload;
    raw.push_back({frame.id, frame.flags.empty() ? Bytes{0x00, 0x00} : frame.flags,
                   Bytes(payload.begin(), payload.end())});
}

std::optional<std::pair<std::string, std::string>> langText(ByteView payload) {
    if (payload.size() < 4) return std::nullopt;
    const std::uint8_t encoding = payload[0];
    // Bytes 1 to 3 hold the language code and are skipped. For 00 "eng" 00 "Hi" the description
    // ends at 4 and the body starts at 5; without a terminator everything is description and the
    // body is empty.
    const auto [end, next] = terminated(payload, 4, encoding);
    std::string description = decode(payload.subspan(4, end - 4), encoding);
    std::string body = decode(payload.subspan(next), encoding);
    dropTrailingNuls(body);
    return std::pair{std::move(description), std::move(body)};
}

std::optional<std::pair<std::string, std::string>> userURL(ByteView payload) {
    if (payload.empty()) return std::nullopt;
    const std::uint8_t encoding = payload[0];
    // The encoding byte governs the description, including whether one zero byte or two end it.
    const auto [end, next] = terminated(payload, 1, encoding);
    std::string description = decode(payload.subspan(1, end - 1), encoding);
    // The address is ISO-8859-1 whatever the encoding byte says.
    std::string url = text::latin1(payload.subspan(next));
    dropTrailingNuls(url);
    return std::pair{std::move(description), std::move(url)};
}

std::optional<std::pair<std::uint8_t, Artwork>> picture(const SharedBytes& stored) {
    const ByteView payload = stored;
    if (payload.size() <= 4) return std::nullopt;
    const std::uint8_t encoding = payload[0];
    const std::size_t mimeEnd = findZero(payload, 1);
    // findZero answers the payload size when no zero follows, so this also rejects a media type
    // without its terminator.
    if (mimeEnd + 1 >= payload.size()) return std::nullopt;
    const std::uint8_t type = payload[mimeEnd + 1];
    // For 00 "image/png" 00 03 00 and then the image, mimeEnd is 10, the type is at 11, the empty
    // description ends at 12 and the image starts at 13.
    const auto [descriptionEnd, dataStart] = terminated(payload, mimeEnd + 2, encoding);
    if (dataStart >= payload.size()) return std::nullopt;

    // Read as UTF-8, the way the writer stores it, so a media type survives saving unchanged.
    const ByteView mimeBytes = payload.subspan(1, mimeEnd - 1);
    const std::string mimeText = text::fromUTF8(
        std::string_view(reinterpret_cast<const char*>(mimeBytes.data()), mimeBytes.size()));
    std::optional<std::string> mime;
    // Text without a slash, such as "PNG", is no media type, so mime stays unset.
    if (mimeText.find('/') != std::string::npos) mime = text::lowercased(mimeText);
    return std::pair{type, Artwork(stored.from(dataStart), std::move(mime))};
}

// For "toc" 00 03 02 "chp0" 00 "chp1" 00, idEnd is 3, the flags are at 4, the count is at 5, and
// embedded frames would start at 16. The count is an upper limit: a payload that ends early yields
// fewer children.
std::optional<std::pair<std::vector<std::string>, bool>> toc(ByteView payload,
                                                             std::size_t* framesAt) {
    const std::size_t idEnd = findZero(payload, 0);
    if (idEnd == payload.size() || payload.size() - idEnd - 1 < 2) return std::nullopt;
    const bool topLevel = payload[idEnd + 1] & 0x02;
    const std::size_t count = payload[idEnd + 2];
    std::vector<std::string> children;
    std::size_t position = idEnd + 3;
    while (children.size() < count && position < payload.size()) {
        const std::size_t end = findZero(payload, position);
        if (end == payload.size()) break; // an id without its terminator is incomplete
        children.push_back(text::latin1(payload.subspan(position, end - position)));
        position = end + 1;
    }
    if (framesAt) *framesAt = std::min(position, payload.size());
    return std::pair{std::move(children), topLevel};
}

std::optional<std::pair<std::string, ChapterMark>> chapter(const SharedBytes& stored, int major) {
    const ByteView payload = stored;
    const std::size_t idEnd = findZero(payload, 0);
    // The 17 bytes are the id's terminator and four 32-bit numbers: start time, end time and two
    // byte offsets, which are not used.
    if (idEnd == payload.size() || payload.size() - idEnd < 17) return std::nullopt;
    const std::uint32_t start = be32(payload, idEnd + 1);
    const std::uint32_t end = be32(payload, idEnd + 5);
    // An end before the start, say 0 after 5000, counts as no end; an end equal to the start is
    // kept.
    ChapterMark mark(start, end < start ? std::nullopt : std::optional<std::int64_t>(end), "");

    // The title, the link and the picture go into the record; every other frame is kept as it
    // came, so a save gives the chapter back what it held.
    ChapterKeepings kept;
    for (Frame& embedded : parseFrames(payload.subspan(idEnd + 17), major, 0, stored.owner())) {
        if (major == 2) {
            auto name = v22Name(embedded.id);
            if (!name) continue; // version 2.2 frames without a later name cannot be written
            if (*name == "APIC") embedded.payload = SharedBytes(v22PictureToAPIC(embedded.payload));
            embedded.id = std::move(*name);
        }
        if (embedded.id == "TIT2") { // the last one wins, as in the tag itself
            mark.title = text(embedded.payload);
            continue;
        }
        // The first link that is not empty becomes the chapter's url; an empty one, or any after
        // it, falls through to the kept frames.
        if (embedded.id == "WXXX" && !mark.url) {
            auto link = userURL(embedded.payload);
            if (link && !link->second.empty()) {
                mark.url = std::move(link->second);
                continue;
            }
        }
        if (embedded.id == "APIC" && !mark.artwork) {
            if (auto decoded = picture(embedded.payload)) {
                // The length of the head is a pointer difference, which holds because picture
                // slices the image out of this same payload. If picture copied the image, the
                // subtraction would be meaningless.
                const ByteView image = decoded->second.bytes();
                const ByteView head =
                    ByteView(embedded.payload)
                        .first(static_cast<std::size_t>(image.data() - embedded.payload.data()));
                kept.id3PictureHead = RawFrame{
                    embedded.id, embedded.flags.empty() ? Bytes{0x00, 0x00} : embedded.flags,
                    Bytes(head.begin(), head.end())};
                // The writer compares this copy with the chapter's artwork to see whether the
                // picture is unchanged. It must be taken before the move on the next line.
                kept.id3PictureRead = decoded->second;
                mark.artwork = std::move(decoded->second);
                continue;
            }
        }
        keep(embedded, kept.id3Frames);
    }
    // Stays null when there is nothing to keep, so users of mark.kept have to check it.
    if (kept.id3PictureHead || !kept.id3Frames.empty())
        mark.kept = std::make_shared<const ChapterKeepings>(std::move(kept));
    return std::pair{text::latin1(payload.subspan(0, idEnd)), std::move(mark)};
}

std::vector<RawFrame> tocFrames(ByteView payload, int major) {
    std::size_t framesAt = 0;
    // toc runs a second time here just to learn where the embedded frames begin behind the child
    // ids.
    if (!toc(payload, &framesAt)) return {};
    std::vector<RawFrame> frames;
    for (const Frame& embedded : parseFrames(payload.subspan(framesAt), major, 0)) {
        if (major == 2) continue; // no version 2.2 frame has a place in a later tag unchanged
        keep(embedded, frames);
    }
    return frames;
}

Bytes v22PictureToAPIC(ByteView payload) {
    // Too short for encoding, format and type. The bytes pass unchanged, and picture rejects any
    // payload of four bytes or fewer.
    if (payload.size() < 5) return Bytes(payload.begin(), payload.end());
    const auto upper = [](std::uint8_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; };
    const bool png =
        upper(payload[1]) == 'P' && upper(payload[2]) == 'N' && upper(payload[3]) == 'G';
    Bytes out;
    // The longer case, "image/jpeg" and its zero byte, puts 11 bytes in place of the 3 format
    // letters, which is 8 more.
    out.reserve(payload.size() + 8);
    out.push_back(payload[0]);
    append(out, std::string_view(png ? "image/png" : "image/jpeg"));
    out.push_back(0x00);
    // From index 4 on, type, description and image have the same layout in both versions. So 00
    // "PNG" 03 00 and the image become 00 "image/png" 00 03 00 and the image.
    append(out, payload.subspan(4));
    return out;
}

} // namespace vellumark::ID3
