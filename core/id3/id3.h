#pragma once

#include "id3/id3_state.h"
#include "model/bytes.h"
#include "model/chapter_mark.h"
#include "model/tagged_file.h"
#include "model/tags.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellumark::ID3 {

// One frame as found by the walk (transient).
struct Frame {
    std::string id;
    Bytes flags;   // empty for version 2.2, else status byte then format byte
    Bytes payload; // as stored, after tag-level unsynchronisation was undone
};

// --- Reading the tag chain (id3_reader.cpp) ---

// Never fails: any byte sequence comes back as a usable mp3 TaggedFile.
TaggedFile read(ByteView file);
std::vector<Frame> parseFrames(ByteView body, int major, std::uint8_t tagFlags);
Bytes deunsync(ByteView bytes);
bool landsOnFrame(ByteView bytes, std::size_t position);

// --- Frame interpretation (id3_frames.cpp) ---

// Fills `tags` from the frames of the first tag and appends what it does not represent to
// `raw`; returns the duration from "TLEN" in milliseconds.
std::optional<std::int64_t> interpret(const std::vector<Frame>& frames, int major, Tags& tags,
                                      std::vector<RawFrame>& raw);
std::optional<std::pair<std::string, std::string>> langText(ByteView payload);
std::optional<std::pair<std::string, std::string>> userURL(ByteView payload);
std::optional<std::pair<std::uint8_t, Artwork>> picture(ByteView payload);
std::optional<std::pair<std::vector<std::string>, bool>> toc(ByteView payload);
std::optional<std::pair<std::string, ChapterMark>> chapter(ByteView payload, int major);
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
std::string latin1(ByteView bytes);
// One byte per scalar, "?" above U+00FF.
Bytes latin1Bytes(std::string_view text);
Bytes be32bytes(std::uint32_t value);
Bytes syncsafeBytes(std::uint32_t value);

// --- ID3v1 trailer (id3v1.cpp) ---

void readV1(ByteView trailer, Tags& tags);
Bytes v1Tag(const Tags& tags);

} // namespace vellumark::ID3
