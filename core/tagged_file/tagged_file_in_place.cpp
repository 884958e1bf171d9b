// Deciding whether a save can write into the file in place, and what it must write there.
#include "tagged_file/tagged_file_in_place.h"

#include <algorithm>
#include <cstring>

namespace vellumark {

namespace {

// Differences closer than this are written as one change: fewer writes and journal entries for
// a few bytes written again with the value they already had.
constexpr std::size_t joinGap = 64;

// Adds the runs where `now` (new bytes at `at`) differs from `was` (the old bytes there, which
// end early where the file grows) to the edit's changes.
void addDifferences(InPlaceEdit& edit, ByteView now, ByteView was, std::uint64_t at) {
    std::size_t start = 0, end = 0; // the open run [start, end); empty while end == 0
    const auto close = [&] {
        if (end == 0) return;
        const ByteView run = now.subspan(start, end - start);
        edit.changes.push_back({at + start, Bytes(run.begin(), run.end())});
        end = 0;
    };
    const auto differs = [&](std::size_t i) {
        if (end != 0 && i - end >= joinGap) close();
        if (end == 0) start = i;
        end = i + 1;
    };

    const std::size_t common = std::min(now.size(), was.size());
    for (std::size_t block = 0; block < common; block += joinGap) {
        const std::size_t count = std::min(joinGap, common - block);
        if (std::memcmp(now.data() + block, was.data() + block, count) == 0) continue;
        for (std::size_t i = block; i < block + count; ++i)
            if (now[i] != was[i]) differs(i);
    }
    if (now.size() > common) {
        differs(common);
        end = now.size();
    }
    close();
}

} // namespace

std::optional<InPlaceEdit> inPlaceEdit(const FilePieces& pieces, ByteView original) {
    InPlaceEdit edit;
    std::uint64_t position = 0;
    for (const FilePieces::Piece& piece : pieces.pieces) {
        if (const auto* range = std::get_if<FilePieces::Range>(&piece)) {
            if (range->offset != position) return std::nullopt;
            position += range->length;
            continue;
        }
        const Bytes& bytes = std::get<Bytes>(piece);
        addDifferences(edit, bytes, slice(original, position, position + bytes.size()), position);
        position += bytes.size();
    }
    edit.newSize = position;
    return edit;
}

FilePieces patchPieces(ID3::Patch patch, std::uint64_t originalSize) {
    FilePieces pieces;
    const std::uint64_t region = patch.head.size();
    pieces.add(std::move(patch.head));
    const std::uint64_t audioEnd =
        patch.v1 ? static_cast<std::uint64_t>(patch.v1->first) : originalSize;
    if (audioEnd > region) pieces.addRange(region, audioEnd - region);
    if (patch.v1) pieces.add(std::move(patch.v1->second));
    return pieces;
}

} // namespace vellumark
