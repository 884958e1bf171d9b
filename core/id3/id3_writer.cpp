// Serialising the tag record into an ID3v2 tag, in place or as a new file image.
#include "base/text.h"
#include "id3/id3.h"
#include "id3/id3_catalogue.h"
#include "io/file_bytes.h"
#include "records/vellumark_error.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace vellumark::ID3 {

namespace {

constexpr std::size_t defaultPadding = 2048;
// The tag size field is syncsafe: 28 bits.
constexpr std::uint64_t largestTagBody = 0x0FFFFFFF;
// The entry count of a table of contents is a single byte.
constexpr std::size_t largestTableOfContents = 255;

int writeMajorOf(const TaggedFile& file) {
    return file.id3 ? file.id3->writeMajor() : 3;
}

bool isBlank(std::string_view value) {
    return text::trimWhitespaceAndNewlines(value).empty();
}

Bytes sizeBytes(std::size_t size, int major) {
    const auto value = static_cast<std::uint32_t>(size);
    return major == 4 ? syncsafeBytes(value) : be32bytes(value);
}

void appendFrame(Bytes& out, std::string_view id, ByteView flags, ByteView payload, int major) {
    append(out, id);
    append(out, sizeBytes(payload.size(), major));
    append(out, flags);
    append(out, payload);
}

void appendFrame(Bytes& out, std::string_view id, ByteView payload, int major) {
    static constexpr std::uint8_t noFlags[2] = {0, 0};
    appendFrame(out, id, noFlags, payload, major);
}

Bytes textPayload(std::string_view value, int major) {
    auto [encoding, bytes] = encode(value, major);
    bytes.insert(bytes.begin(), encoding);
    return std::move(bytes);
}

Bytes urlPayload(std::string_view url) {
    Bytes payload{0x00, 0x00}; // ISO-8859-1, empty description
    append(payload, text::latin1Bytes(url));
    return payload;
}

// A picture frame: the image goes straight into the tag after the frame's header and the head
// of its payload; joining the two first would copy a large picture once more.
void appendPictureFrame(Bytes& out, std::string_view id, ByteView flags, ByteView head,
                        ByteView image, int major) {
    append(out, id);
    append(out, sizeBytes(head.size() + image.size(), major));
    append(out, flags);
    append(out, head);
    append(out, image);
}

// Encoding, media type, picture type and description, ready for the image to follow.
Bytes pictureHead(std::uint8_t encoding, std::string_view mime, std::uint8_t type,
                  ByteView terminatedDescription) {
    Bytes head{encoding};
    append(head, text::fromUTF8(mime));
    head.push_back(0x00);
    head.push_back(type);
    append(head, terminatedDescription);
    return head;
}

void appendCatalogueFrame(Bytes& out, const FrameRule& rule, const Tags& tags, int major) {
    const std::string empty;
    const std::string& value = rule.field ? tags.*rule.field : empty;
    switch (rule.kind) {
    case FrameKind::text:
    case FrameKind::genre:
    case FrameKind::feed:
        if (!isBlank(value)) appendFrame(out, rule.id, textPayload(value, major), major);
        break;
    case FrameKind::yearV23:
        if (major != 4)
            if (const std::string year = text::prefixScalars(value, 4); !isBlank(year))
                appendFrame(out, rule.id, textPayload(year, major), major);
        break;
    case FrameKind::yearV24:
        if (major == 4 && !isBlank(value)) appendFrame(out, rule.id, textPayload(value, 4), major);
        break;
    case FrameKind::language:
        if (!value.empty()) appendFrame(out, rule.id, langPayload(value, major), major);
        break;
    case FrameKind::userURL:
        if (!value.empty()) appendFrame(out, rule.id, urlPayload(value), major);
        break;
    case FrameKind::picture:
        if (tags.artwork && !tags.artwork->bytes().empty()) {
            static constexpr std::uint8_t noFlags[2] = {0, 0};
            static constexpr std::uint8_t emptyDescription[1] = {0};
            appendPictureFrame(
                out, rule.id, noFlags,
                pictureHead(0x00, tags.artwork->mime, 0x03 /* front cover */, emptyDescription),
                tags.artwork->bytes(), major);
        }
        break;
    case FrameKind::podcast:
        if (tags.isPodcast) appendFrame(out, rule.id, Bytes{0, 0, 0, 0}, major);
        break;
    }
}

void appendRawFrame(Bytes& out, const RawFrame& frame, int major) {
    // Kept frames always carry a four-character id; anything shorter cannot be framed.
    if (frame.id.size() < 4) return;
    std::uint8_t flags[2] = {0, 0};
    std::copy_n(frame.flags.begin(), std::min<std::size_t>(frame.flags.size(), 2), flags);
    appendFrame(out, std::string_view(frame.id).substr(0, 4), flags, frame.payload, major);
}

std::uint32_t clampedTime(std::int64_t milliseconds) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(milliseconds, 0, 0xFFFFFFFF));
}

std::string elementID(std::size_t index) {
    return "chp" + std::to_string(index);
}

Bytes tableOfContents(std::size_t count, const std::vector<RawFrame>& kept, int major) {
    const std::size_t listed = std::min(count, largestTableOfContents);
    Bytes payload;
    append(payload, std::string_view("toc"));
    payload.insert(payload.end(), {0x00, 0x03 /* top-level, ordered */});
    payload.push_back(static_cast<std::uint8_t>(listed));
    for (std::size_t i = 0; i < listed; ++i) {
        append(payload, elementID(i));
        payload.push_back(0x00);
    }
    for (const RawFrame& frame : kept) appendRawFrame(payload, frame, major);
    return payload;
}

// A chapter's picture frame. The frame it was read from comes back byte for byte while the
// picture is the same; a new picture keeps that frame's picture type and description, and
// without one it is "other" (type 0) with an empty description.
void appendChapterPicture(Bytes& out, const Artwork& artwork, const ChapterKeepings* kept,
                          int major) {
    static constexpr std::uint8_t noFlags[2] = {0, 0};
    if (!kept || !kept->id3PictureHead) {
        static constexpr std::uint8_t emptyDescription[1] = {0};
        return appendPictureFrame(out, "APIC", noFlags,
                                  pictureHead(0x00, artwork.mime, 0x00, emptyDescription),
                                  artwork.bytes(), major);
    }
    const RawFrame& read = *kept->id3PictureHead;
    if (kept->id3PictureRead == artwork)
        return appendPictureFrame(out, read.id, read.flags, read.payload, artwork.bytes(), major);
    // The head ends with the terminated description, right where the image started.
    const ByteView old = read.payload;
    const std::size_t mimeEnd = static_cast<std::size_t>(
        std::find(old.begin() + 1, old.end(), std::uint8_t{0}) - old.begin());
    appendPictureFrame(
        out, "APIC", noFlags,
        pictureHead(old[0], artwork.mime, old[mimeEnd + 1], old.subspan(mimeEnd + 2)),
        artwork.bytes(), major);
}

Bytes chapterPayload(const ChapterMark& chapter, std::size_t index, int major) {
    Bytes payload;
    append(payload, elementID(index));
    payload.push_back(0x00);
    const std::uint32_t start = clampedTime(chapter.start);
    append(payload, be32bytes(start));
    append(payload, be32bytes(chapter.end ? clampedTime(*chapter.end) : start));
    payload.insert(payload.end(), 8, 0xFF); // byte offsets, unused
    appendFrame(payload, "TIT2", textPayload(chapter.title, major), major);
    if (chapter.url && !chapter.url->empty())
        appendFrame(payload, "WXXX", urlPayload(*chapter.url), major);
    const ChapterKeepings* kept = chapter.kept.get();
    if (chapter.artwork && !chapter.artwork->bytes().empty())
        appendChapterPicture(payload, *chapter.artwork, kept, major);
    if (kept)
        for (const RawFrame& frame : kept->id3Frames) appendRawFrame(payload, frame, major);
    return payload;
}

void appendFrames(Bytes& out, const TaggedFile& file) {
    const int major = writeMajorOf(file);
    for (const FrameRule& rule : frameCatalogue) appendCatalogueFrame(out, rule, file.tags, major);
    const std::vector<RawFrame> noFrames;
    append(out, chapterFrames(normalized(file.tags.chapters, file.duration), major,
                              file.id3 ? file.id3->tocFrames : noFrames));
    if (file.id3)
        for (const RawFrame& frame : file.id3->rawFrames) appendRawFrame(out, frame, major);
}

// Header, the frames already in `tag` after it, and zero padding up to `total` bytes.
void finishTag(Bytes& tag, std::uint64_t total, int major) {
    const std::uint64_t body = total - headerSize;
    if (body > largestTagBody)
        throw VellumarkError("The new tag is larger than the 256 MB an ID3v2 tag can hold.");
    tag.resize(total, 0x00);
    const Bytes size = syncsafeBytes(static_cast<std::uint32_t>(body));
    const std::uint8_t header[headerSize] = {
        'I', 'D', '3', static_cast<std::uint8_t>(major), 0, 0, size[0], size[1], size[2], size[3]};
    std::copy(std::begin(header), std::end(header), tag.begin());
}

// The header's space and the frames, in a buffer with room for `total` bytes or, when that
// is less, for the frames as expected and the default padding: a tag with a cover is large,
// and growing it step by step would copy it several times.
Bytes headerSpaceAndFrames(const TaggedFile& file, std::uint64_t total) {
    std::uint64_t expected = headerSize + defaultPadding + 4096; // text and chapters are small
    if (file.tags.artwork) expected += file.tags.artwork->bytes().size();
    for (const ChapterMark& chapter : file.tags.chapters) {
        if (chapter.artwork) expected += chapter.artwork->bytes().size() + 64;
        if (chapter.kept)
            for (const RawFrame& frame : chapter.kept->id3Frames)
                expected += frame.payload.size() + 10;
    }
    if (file.id3)
        for (const RawFrame& frame : file.id3->rawFrames) expected += frame.payload.size() + 10;
    Bytes tag;
    reserveInBulk(tag, static_cast<std::size_t>(
                           std::min(std::max(total, expected), largestTagBody + headerSize)));
    tag.resize(headerSize, 0x00);
    appendFrames(tag, file);
    return tag;
}

} // namespace

std::pair<std::uint8_t, Bytes> encode(std::string_view value, int major,
                                      std::optional<std::uint8_t> forceEnc) {
    const std::u32string scalars = text::scalars(value);
    std::uint8_t encoding = 0;
    if (forceEnc)
        encoding = *forceEnc == 3 || *forceEnc == 1 ? *forceEnc : 0;
    else if (major == 4)
        encoding = 3;
    else
        encoding = std::all_of(scalars.begin(), scalars.end(), [](char32_t c) { return c <= 0xFF; })
                       ? 0
                       : 1;

    Bytes bytes;
    switch (encoding) {
    case 3:
        append(bytes, text::fromScalars(scalars));
        break;
    case 1: {
        bytes = {0xFF, 0xFE};
        auto unit = [&bytes](char32_t u) {
            bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(u >> 8));
        };
        for (char32_t c : scalars) {
            if (c < 0x10000) {
                unit(c);
            } else {
                unit(0xD800 + ((c - 0x10000) >> 10));
                unit(0xDC00 + ((c - 0x10000) & 0x3FF));
            }
        }
        break;
    }
    default:
        bytes = text::latin1Bytes(value);
    }
    return {encoding, std::move(bytes)};
}

Bytes langPayload(std::string_view value, int major) {
    auto [encoding, bytes] = encode(value, major);
    Bytes payload;
    payload.reserve(bytes.size() + 10);
    payload.push_back(encoding);
    append(payload, std::string_view("eng"));
    append(payload, encode("", major, encoding).second); // empty description
    if (encoding == 1)
        payload.insert(payload.end(), {0x00, 0x00});
    else
        payload.push_back(0x00);
    append(payload, bytes);
    return payload;
}

Bytes chapterFrames(const Chapters& chapters, int major, const std::vector<RawFrame>& tocFrames) {
    Bytes out;
    if (chapters.empty()) return out;
    // A table of contents names at most 255 chapters, and readers drop the chapters it does not
    // name; beyond that the chapters go without one and are ordered by their start times.
    if (chapters.size() <= largestTableOfContents)
        appendFrame(out, "CTOC", tableOfContents(chapters.size(), tocFrames, major), major);
    for (std::size_t i = 0; i < chapters.size(); ++i)
        appendFrame(out, "CHAP", chapterPayload(chapters[i], i, major), major);
    return out;
}

Bytes encodeFrames(const TaggedFile& file) {
    Bytes out;
    appendFrames(out, file);
    return out;
}

Bytes tag(const TaggedFile& file, std::optional<std::int64_t> paddedTo) {
    const bool padded = paddedTo && *paddedTo > 0;
    Bytes tag = headerSpaceAndFrames(file, padded ? static_cast<std::uint64_t>(*paddedTo) : 0);
    std::uint64_t total = tag.size() + defaultPadding;
    if (paddedTo) {
        if (*paddedTo < 0 || static_cast<std::uint64_t>(*paddedTo) < tag.size())
            throw std::invalid_argument("the frames do not fit the requested tag size");
        total = static_cast<std::uint64_t>(*paddedTo);
    }
    finishTag(tag, total, writeMajorOf(file));
    return tag;
}

FilePieces writePieces(const TaggedFile& file, ByteView original, const SaveOptions& options) {
    if (!file.id3) throw VellumarkError("Missing ID3 state.");
    const ID3State& state = *file.id3;
    FilePieces pieces;
    pieces.add(tag(file));
    const std::uint64_t start =
        static_cast<std::uint64_t>(std::max<std::int64_t>(state.tagRegion, 0));
    const std::uint64_t length = original.size();
    const std::uint64_t end = state.hasV1 ? (length >= v1Size ? length - v1Size : 0) : length;
    if (end > start) pieces.addRange(start, end - start);
    if (options.writeV1.value_or(state.hasV1)) pieces.add(v1Tag(file.tags));
    return pieces;
}

Bytes write(const TaggedFile& file, ByteView original, const SaveOptions& options) {
    return writePieces(file, original, options).flatten(original);
}

std::optional<Patch> inPlacePatch(const TaggedFile& file, ByteView original,
                                  const SaveOptions& options) {
    if (!file.id3) return std::nullopt;
    const ID3State& state = *file.id3;
    if (state.tagRegion < static_cast<std::int64_t>(headerSize) || state.major < 3)
        return std::nullopt;
    const auto region = static_cast<std::uint64_t>(state.tagRegion);
    const std::uint64_t length = original.size();
    // The region must lie in the file and be expressible as one tag, the trailer behind it.
    if (region > length || region - headerSize > largestTagBody) return std::nullopt;
    if (state.hasV1 && length - region < v1Size) return std::nullopt;

    Bytes head = headerSpaceAndFrames(file, region);
    if (head.size() > region) return std::nullopt;
    finishTag(head, region, state.writeMajor());

    Patch patch{std::move(head), std::nullopt};
    const auto end = static_cast<std::int64_t>(length);
    if (options.writeV1.value_or(state.hasV1))
        patch.v1 = {state.hasV1 ? end - static_cast<std::int64_t>(v1Size) : end, v1Tag(file.tags)};
    else if (state.hasV1)
        patch.v1 = {end - static_cast<std::int64_t>(v1Size), Bytes{}};
    return patch;
}

} // namespace vellumark::ID3
