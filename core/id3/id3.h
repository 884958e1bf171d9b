#pragma once

#include "base/shared_bytes.h"
#include "id3/id3_state.h"
#include "io/byte_source.h"
#include "io/file_pieces.h"
#include "records/chapter_mark.h"
#include "records/tags.h"
#include "tagged_file/tagged_file.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellumark::ID3 {

// Sizes fixed by the format.
constexpr std::size_t headerSize = 10; // "ID3", version, flags, syncsafe body size
constexpr std::size_t footerSize = 10; // the optional version 2.4 footer
constexpr std::size_t v1Size = 128;    // the ID3v1 trailer at the end of the file

// One frame as found by the walk (transient).
struct Frame {
    std::string id;
    Bytes flags;         // empty for version 2.2, else status byte then format byte
    SharedBytes payload; // as stored, after tag-level unsynchronisation was undone
};

// --- Reading the tag chain (id3_reader.cpp) ---

// Never fails: any byte sequence comes back as a usable mp3 TaggedFile.
// With an `owner` that keeps `file` alive, the cover points into `file` instead of a copy.
TaggedFile read(ByteView file, const std::shared_ptr<const void>& owner = {});
// The same on a file's bytes as a source gives them: the cover points into a piece of the
// source when the piece comes with an owner.
TaggedFile read(ByteSource& file);
// Frames share `body`'s bytes when `owner` keeps them alive, else each holds a copy.
std::vector<Frame> parseFrames(ByteView body, int major, std::uint8_t tagFlags,
                               const std::shared_ptr<const void>& owner = {});
// The bytes the chain of ID3v2 tags at the start of `file` takes (0 when there is none).
std::size_t tagRegionSize(ByteView file);
// True when an ID3v1 trailer ends the file behind a tag region of `region` bytes.
bool hasV1Trailer(ByteView file, std::size_t region);
Bytes deunsync(ByteView bytes);
bool landsOnFrame(ByteView bytes, std::size_t position);

// --- Frame interpretation (id3_frames.cpp) ---

// Fills `tags` from the frames of the first tag and appends what it does not represent to
// `raw`, and the frames inside the top-level table of contents to `tocFrames` when given;
// returns the duration from "TLEN" in milliseconds.
std::optional<std::int64_t> interpret(std::vector<Frame> frames, int major, Tags& tags,
                                      std::vector<RawFrame>& raw,
                                      std::vector<RawFrame>* tocFrames = nullptr);
std::optional<std::pair<std::string, std::string>> langText(ByteView payload);
std::optional<std::pair<std::string, std::string>> userURL(ByteView payload);
// The picture type and the image of an APIC payload; the image shares the payload's bytes.
std::optional<std::pair<std::uint8_t, Artwork>> picture(const SharedBytes& payload);
// The children of a "CTOC" and whether it is the top-level table; `framesAt`, when given, gets
// where its embedded frames start.
std::optional<std::pair<std::vector<std::string>, bool>> toc(ByteView payload,
                                                             std::size_t* framesAt = nullptr);
// The frames embedded in a "CTOC", kept as they are.
std::vector<RawFrame> tocFrames(ByteView payload, int major);
// The element id and the chapter of a "CHAP": title, link and first picture in the record (the
// picture sharing `payload`'s bytes), every other embedded frame in its `kept`.
std::optional<std::pair<std::string, ChapterMark>> chapter(const SharedBytes& payload, int major);
Bytes v22PictureToAPIC(ByteView payload);
void keep(const Frame& frame, std::vector<RawFrame>& raw);
// Version 2.2 ids and their version 2.3 equivalents; absent for ids outside the table.
std::optional<std::string> v22Name(std::string_view id);

// --- Text encodings (id3_text.cpp) ---

std::string text(ByteView payload);
std::string decode(ByteView bytes, std::uint8_t encoding);
// End of the string starting at `from`, and the position after its terminator.
std::pair<std::size_t, std::size_t> terminated(ByteView payload, std::size_t from,
                                               std::uint8_t encoding);

// --- ID3v1 trailer (id3v1.cpp) ---

void readV1(ByteView trailer, Tags& tags);
Bytes v1Tag(const Tags& tags);

// ==================== Writing (id3_writer.cpp) ====================

// A same-size replacement for the tag region, plus an optional change at the end of the file.
struct Patch {
    Bytes head; // a complete tag exactly `tagRegion` bytes long, written at offset 0
    // (offset, bytes): written at offset, and the file then ends right after them. Empty bytes
    // only cut the file, removing an old ID3v1 trailer.
    std::optional<std::pair<std::int64_t, Bytes>> v1;

    bool operator==(const Patch&) const = default;
};

// The complete new file: a fresh tag, the audio of `original`, and the ID3v1 trailer when
// `options` asks for one (by default when the file has one). Throws VellumarkError "Missing ID3
// state." without an ID3State.
Bytes write(const TaggedFile& file, ByteView original, const SaveOptions& options = {});
// The same file as pieces, so a save can copy the audio without holding a second copy of it.
FilePieces writePieces(const TaggedFile& file, ByteView original, const SaveOptions& options = {});
// Absent when the new frames do not fit the old tag region (or the tag must change version).
std::optional<Patch> inPlacePatch(const TaggedFile& file, ByteView original,
                                  const SaveOptions& options = {});
// The whole tag: header, frames, zero padding (2048 bytes, or up to exactly `paddedTo` bytes).
Bytes tag(const TaggedFile& file, std::optional<std::int64_t> paddedTo = std::nullopt);
// Every frame in catalogue order, then the chapter frames, then the kept frames.
Bytes encodeFrames(const TaggedFile& file);
// Text in the encoding a version writes (or `forceEnc`): the encoding byte and the bytes,
// without a terminator.
std::pair<std::uint8_t, Bytes> encode(std::string_view text, int major,
                                      std::optional<std::uint8_t> forceEnc = std::nullopt);
// "COMM"/"USLT" payload: encoding, "eng", an empty description, the text.
Bytes langPayload(std::string_view text, int major);
// "CTOC" (holding `tocFrames`) then one "CHAP" per chapter; nothing for an empty list.
Bytes chapterFrames(const Chapters& chapters, int major,
                    const std::vector<RawFrame>& tocFrames = {});

} // namespace vellumark::ID3
