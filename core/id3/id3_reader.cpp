// Reading the leading chain of ID3v2 tags and walking the frames of the first one.
#include "id3/id3.h"
#include "id3/mpeg_duration.h"
#include "io/file_bytes.h"

namespace vellumark::ID3 {

namespace {

// Finds the ID3v2 tags at the start of a file, cuts the body of the first into frames and
// assembles the TaggedFile. read goes through tagAt, parseFrames and interpret, then measures the
// whole chain, because the trailer check and the duration estimate need to know where the audio
// starts. Chapters are normalised last, once the duration is settled. The overloads for bytes in
// memory wrap them in a MemorySource and share the same path.
bool isIdByte(std::uint8_t byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
}

bool isId(ByteView bytes, std::size_t at, std::size_t length) {
    if (!fits(bytes, at, length)) return false;
    for (std::size_t i = 0; i < length; ++i)
        if (!isIdByte(bytes[at + i])) return false;
    return true;
}

// Some writers store plain sizes in version 2.4 frames: take the reading whose end lands on
// the next frame or on padding.
std::size_t v24FrameSize(ByteView body, std::size_t sizeAt, std::size_t dataStart) {
    // The two readings agree below 128 and differ above: 00 00 01 00 is 128 syncsafe and 256
    // plain. Syncsafe is tried first and is also the answer when neither end fits.
    const std::size_t syncsafe = syncsafe32(body, sizeAt);
    const std::size_t plain = be32(body, sizeAt);
    if (syncsafe == plain) return syncsafe;
    if (landsOnFrame(body, dataStart + syncsafe)) return syncsafe;
    if (landsOnFrame(body, dataStart + plain)) return plain;
    return syncsafe;
}

std::size_t framesStart(ByteView body, int major, std::uint8_t tagFlags) {
    if (!(tagFlags & 0x40) || major < 3 || body.size() < 4) return 0;
    // The extended header's size leaves out its own four bytes in version 2.3 and includes them in
    // 2.4, so a stored 6 puts the first frame at 10 or at 6. A start beyond the body makes
    // parseFrames return no frames.
    if (major == 3) return std::size_t{be32(body, 0)} + 4;
    return syncsafe32(body, 0);
}

} // namespace

// Drops one zero byte after each 0xFF: FF 00 E0 becomes FF E0, and FF 00 00 becomes FF 00.
Bytes deunsync(ByteView bytes) {
    Bytes out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out.push_back(bytes[i]);
        if (bytes[i] == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0x00) ++i;
    }
    return out;
}

bool landsOnFrame(ByteView bytes, std::size_t position) {
    if (position == bytes.size()) return true;
    if (!fits(bytes, position, 4)) return false;
    return bytes[position] == 0 || isId(bytes, position, 4);
}

std::vector<Frame> parseFrames(ByteView body, int major, std::uint8_t tagFlags,
                               const std::shared_ptr<const void>& owner) {
    // Remembers the caller's bytes. After resynchronising, the frame data lies in a local buffer
    // that dies on return, and shareOrCopy is given both views.
    const ByteView stored = body;
    Bytes resynced;
    // Versions 2.2 and 2.3 apply this to the whole tag, so it must be undone before sizes are
    // read. For version 2.4 prepare does it frame by frame.
    if ((major == 2 || major == 3) && (tagFlags & 0x80)) {
        resynced = deunsync(body);
        body = resynced;
    }
    const std::size_t idLength = major == 2 ? 3 : 4;
    const std::size_t frameHeader = major == 2 ? 6 : 10;

    std::vector<Frame> frames;
    std::size_t position = framesStart(body, major, tagFlags);
    // Zero padding ends the loop, because a zero byte cannot be part of an id.
    while (fits(body, position, frameHeader) && isId(body, position, idLength)) {
        const std::size_t sizeAt = position + idLength;
        const std::size_t dataStart = position + frameHeader;
        std::size_t size = 0;
        Bytes flags;
        if (major == 2) {
            size = be24(body, sizeAt);
        } else {
            size = major == 3 ? be32(body, sizeAt) : v24FrameSize(body, sizeAt, dataStart);
            flags = {body[sizeAt + 4], body[sizeAt + 5]};
        }
        // A frame that claims more bytes than are left ends the walk; the frames before it are
        // still returned.
        if (!fits(body, dataStart, size)) break;
        const ByteView data = body.subspan(dataStart, size);
        frames.push_back({std::string(body.begin() + static_cast<std::ptrdiff_t>(position),
                                      body.begin() + static_cast<std::ptrdiff_t>(sizeAt)),
                          std::move(flags), shareOrCopy(owner, stored, data)});
        // Even an empty frame moves the position by its header, so the loop comes to an end.
        position = dataStart + size;
    }
    return frames;
}

namespace {

// The tag at `offset`: its major version, flags and size, when it is one a reader accepts.
struct TagHeader {
    int major = 0;
    std::uint8_t flags = 0;
    std::size_t size = 0;   // after the header
    std::size_t length = 0; // header, body and footer
};

std::optional<TagHeader> tagAt(ByteSource& file, std::uint64_t offset) {
    const ByteView header = file.read(offset, headerSize).bytes;
    if (header.size() < headerSize || !startsWith(header, 0, "ID3")) return std::nullopt;
    TagHeader tag{header[3], header[5], syncsafe32(header, 6), 0};
    const std::size_t footer = (tag.major == 4 && (tag.flags & 0x10)) ? footerSize : 0;
    const std::uint64_t after = file.size() - offset - headerSize;
    // A tag whose declared size runs past the end of the file is rejected, which also ends the
    // chain in tagRegionSize.
    if (tag.major < 2 || tag.major > 4 || tag.size + footer > after) return std::nullopt;
    tag.length = headerSize + tag.size + footer;
    return tag;
}

// Tags with bodies of 1000 and 500 bytes and no footer give 1010 + 510 = 1520. Each length
// includes the header, so the offset grows at every step.
std::size_t tagRegionSize(ByteSource& file) {
    std::size_t offset = 0;
    while (const auto tag = tagAt(file, offset)) offset += tag->length;
    return offset;
}

bool hasV1Trailer(ByteSource& file, std::size_t region) {
    // The trailer must fit behind the tag region, so bytes inside a tag are not mistaken for one.
    return file.size() - region >= v1Size &&
           startsWith(file.read(file.size() - v1Size, 3).bytes, 0, "TAG");
}

} // namespace

std::size_t tagRegionSize(ByteView file) {
    MemorySource source(file);
    return tagRegionSize(source);
}

bool hasV1Trailer(ByteView file, std::size_t region) {
    MemorySource source(file);
    return hasV1Trailer(source, region);
}

TaggedFile read(ByteView file, const std::shared_ptr<const void>& owner) {
    MemorySource source(file, owner);
    return read(source);
}

TaggedFile read(ByteSource& file) {
    Tags tags;
    std::vector<RawFrame> raw;
    std::vector<RawFrame> tableFrames;
    std::optional<std::int64_t> duration;
    int keptMajor = 0;

    // Only the first tag of the chain is interpreted; later ones are measured so that the
    // whole region is replaced on writing.
    if (const auto first = tagAt(file, 0)) {
        const Piece body = file.read(headerSize, first->size);
        auto frames = parseFrames(body.bytes, first->major, first->flags, body.owner);
        duration = interpret(std::move(frames), first->major, tags, raw, &tableFrames);
        keptMajor = first->major;
    }
    const std::size_t offset = tagRegionSize(file);

    ID3State state;
    state.major = keptMajor;
    state.tagRegion = static_cast<std::int64_t>(offset);
    state.hasV1 = hasV1Trailer(file, offset);
    // The trailer fills the record just when no ID3v2 tag was interpreted; otherwise it could
    // overwrite the tag's values.
    if (state.hasV1 && keptMajor == 0) readV1(file.read(file.size() - v1Size, v1Size).bytes, tags);

    const std::uint64_t audioEnd = state.hasV1 ? file.size() - v1Size : file.size();
    // A length given by the tag takes precedence; the estimate sees the audio without tags and
    // trailer.
    if (!duration && audioEnd > offset) {
        const std::uint64_t audio = audioEnd - offset;
        const Piece start =
            file.read(offset, std::min<std::uint64_t>(audio, MPEGDuration::scanned));
        duration = MPEGDuration::estimateFrom(start.bytes, audio);
    }
    if (!tags.chapters.empty()) tags.chapters = normalized(std::move(tags.chapters), duration);

    state.rawFrames = std::move(raw);
    state.tocFrames = std::move(tableFrames);
    TaggedFile result;
    result.format = AudioFormat::mp3;
    result.tags = std::move(tags);
    result.duration = duration;
    result.id3 = std::move(state);
    return result;
}

} // namespace vellumark::ID3
