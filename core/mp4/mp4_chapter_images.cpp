// Chapter pictures in an MP4: a QuickTime chapter image track, a disabled video track that a
// "chap" reference names beside the text track, one JPEG or PNG sample per picture. Players show
// the sample that covers the time played; ffmpeg reads the track as attached pictures.
#include "io/file_bytes.h"
#include "mp4/mp4.h"
#include "mp4/mp4_track_parts.h"
#include "records/artwork.h"

#include <algorithm>

namespace vellumark::MP4 {

namespace {

// A start-of-frame marker: every SOFn but the Huffman and arithmetic table markers (C4, CC)
// and the reserved C8.
bool isStartOfFrame(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> jpegSize(ByteView image) {
    std::size_t at = 2;
    while (at + 4 <= image.size()) {
        if (image[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = image[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2; // markers without a length
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt; // end, or entropy-coded data
        const std::size_t length = be16(image, at + 2);
        if (isStartOfFrame(marker) && length >= 7 && at + 9 <= image.size())
            return std::pair<std::uint32_t, std::uint32_t>{be16(image, at + 7),
                                                           be16(image, at + 5)};
        if (length < 2) return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

std::uint16_t clamped16(std::uint32_t value) {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, 0xFFFF));
}

// A visual sample entry as ffmpeg's QuickTime muxer writes one for JPEG and PNG: normal
// quality, 72 dpi, one frame per sample, 24-bit colour without a colour table, square pixels.
Bytes visualEntry(std::string_view format, std::uint16_t width, std::uint16_t height) {
    const Bytes pasp =
        joined({be32bytes(16), Bytes{'p', 'a', 's', 'p'}, be32bytes(1), be32bytes(1)});
    const Bytes entry = joined({
        Bytes(6, 0),
        be16bytes(1), // reserved, data reference 1
        Bytes(8, 0),  // version, revision, vendor
        be32bytes(0x200),
        be32bytes(0x200), // temporal and spatial quality
        be16bytes(width),
        be16bytes(height),
        be32bytes(0x00480000),
        be32bytes(0x00480000), // resolution
        be32bytes(0),
        be16bytes(1), // data size, frames per sample
        Bytes(32, 0), // compressor name
        be16bytes(0x18),
        be16bytes(0xFFFF), // depth, no colour table
        pasp,
    });
    Bytes out = be32bytes(static_cast<std::uint32_t>(8 + entry.size()));
    append(out, format);
    append(out, entry);
    return out;
}

struct Description {
    std::string format;
    std::uint16_t width;
    std::uint16_t height;
    bool operator==(const Description&) const = default;
};

Description describe(const Artwork& artwork) {
    const auto size =
        imageSize(artwork.bytes()).value_or(std::pair<std::uint32_t, std::uint32_t>{});
    return {imageKind(artwork.bytes()) == ImageKind::png ? "png " : "jpeg", clamped16(size.first),
            clamped16(size.second)};
}

} // namespace

std::optional<std::pair<std::uint32_t, std::uint32_t>> imageSize(ByteView image) {
    // The first chunk of a PNG is its header: width and height as 32-bit numbers.
    switch (imageKind(image)) {
    case ImageKind::png:
        return image.size() >= 24 ? std::optional(std::pair{u32(image, 16), u32(image, 20)})
                                  : std::nullopt;
    case ImageKind::jpeg:
        return jpegSize(image);
    case ImageKind::none:
        break;
    }
    return std::nullopt;
}

std::vector<ChapterPicture> chapterPictures(const Atom& moov, ByteSource& file) {
    std::vector<ChapterPicture> pictures;
    const AtomPtr track = chapterImageTrack(moov);
    if (!track) return pictures;
    const auto samples = trackSamples(*track, file.size());
    if (!samples) return pictures;
    for (const TrackSample& sample : *samples) {
        ChapterPicture picture{sample.start, sample.end, std::nullopt};
        if (sample.size > 0) {
            const Piece piece = file.read(sample.offset, sample.size);
            if (imageKind(piece.bytes) != ImageKind::none)
                picture.artwork = Artwork(shareOrCopy(piece.owner, piece.bytes, piece.bytes));
        }
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

void attachPictures(Chapters& chapters, const std::vector<ChapterPicture>& pictures) {
    std::size_t next = 0;
    for (ChapterMark& chapter : chapters) {
        // Samples that ended before the chapter starts are past; one of no length at its start
        // is still its own.
        while (next < pictures.size() && pictures[next].start < chapter.start &&
               pictures[next].end <= chapter.start)
            ++next;
        if (next == pictures.size()) break;
        const ChapterPicture& picture = pictures[next];
        if (picture.start > chapter.start) continue;
        if (picture.start == chapter.start && picture.end == chapter.start) {
            chapter.artwork = picture.artwork; // of no length: its chapter is this one alone
            ++next;
            continue;
        }
        chapter.artwork = picture.artwork;
        // The next chapter at this same start takes the next sample that starts here.
        if (next + 1 < pictures.size() && pictures[next + 1].start == picture.start) ++next;
    }
}

std::optional<ChapterImageMedia> chapterImageMedia(const Chapters& chapters,
                                                   const std::vector<std::uint32_t>& durations,
                                                   std::uint64_t duration) {
    if (std::none_of(chapters.begin(), chapters.end(), [](const ChapterMark& chapter) {
            return chapter.artwork && !chapter.artwork->bytes().empty();
        }))
        return std::nullopt;

    ChapterImageMedia built;
    std::vector<Description> descriptions;
    std::vector<std::uint32_t> sizes;
    // Chunks: runs of samples of one sample description. A sample without a picture joins the
    // run it falls in.
    struct Chunk {
        std::uint32_t samples;
        std::uint32_t description; // from 1
    };
    std::vector<Chunk> chunks;
    for (const ChapterMark& chapter : chapters) {
        const ByteView bytes = chapter.artwork ? chapter.artwork->bytes() : ByteView();
        std::uint32_t index = chunks.empty() ? 1 : chunks.back().description;
        if (!bytes.empty()) {
            const Description description = describe(*chapter.artwork);
            auto found = std::find(descriptions.begin(), descriptions.end(), description);
            if (found == descriptions.end()) found = descriptions.insert(found, description);
            index = static_cast<std::uint32_t>(found - descriptions.begin() + 1);
            built.width = std::max(built.width, description.width);
            built.height = std::max(built.height, description.height);
        }
        if (chunks.empty() || chunks.back().description != index) {
            built.chunks.push_back(built.samples.size());
            chunks.push_back({0, index});
        }
        ++chunks.back().samples;
        sizes.push_back(static_cast<std::uint32_t>(bytes.size()));
        append(built.samples, bytes);
    }
    // Only empty samples before the first picture: they join its description.
    if (!chunks.empty() && descriptions.empty()) descriptions.push_back({"jpeg", 0, 0});

    Bytes entries =
        joined({be32bytes(0), be32bytes(static_cast<std::uint32_t>(descriptions.size()))});
    for (const Description& description : descriptions)
        append(entries, visualEntry(description.format, description.width, description.height));
    Bytes toChunk;
    std::uint32_t runs = 0;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        if (k > 0 && chunks[k].samples == chunks[k - 1].samples &&
            chunks[k].description == chunks[k - 1].description)
            continue;
        append(toChunk, joined({be32bytes(static_cast<std::uint32_t>(k + 1)),
                                be32bytes(chunks[k].samples), be32bytes(chunks[k].description)}));
        ++runs;
    }
    const Bytes offsets =
        joined({be32bytes(0), be32bytes(static_cast<std::uint32_t>(chunks.size())),
                Bytes(4 * chunks.size(), 0)});
    built.sampleTable =
        container("stbl", {leaf("stsd", std::move(entries)), timeToSample(durations),
                           leaf("stsc", joined({be32bytes(0), be32bytes(runs), toChunk})),
                           sampleSizes(sizes), leaf("stco", offsets)});
    // Graphics mode copy, no colour.
    const AtomPtr videoHeader = leaf("vmhd", joined({be32bytes(1), Bytes(8, 0)}));
    built.media =
        container("mdia", {mediaHeader(duration), handler("vide", "Chapter Pictures"),
                           container("minf", {videoHeader, dataInformation(), built.sampleTable})});
    return built;
}

} // namespace vellumark::MP4
