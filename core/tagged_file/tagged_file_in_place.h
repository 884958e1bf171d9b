#pragma once

#include "base/bytes.h"
#include "id3/id3.h"
#include "io/file_pieces.h"
#include "io/in_place_write.h"

#include <optional>

namespace vellumark {

// The bytes that differ between `original` and the new file `pieces` describe, when the new
// file keeps every byte range of the original at its offset (so a save can write just those);
// absent when some range moves and the file must be written anew.
std::optional<InPlaceEdit> inPlaceEdit(const FilePieces& pieces, ByteView original);

// An MP3 patch as the whole new file: the new tag region, the audio where it was, the trailer.
FilePieces patchPieces(ID3::Patch patch, std::uint64_t originalSize);

} // namespace vellumark
