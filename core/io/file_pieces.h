#pragma once

#include "base/bytes.h"

#include <cstdint>
#include <functional>
#include <span>
#include <variant>
#include <vector>

namespace vellumark {

// A new file described as a short list of pieces in order: new bytes, or a byte range of the
// original file. Saving streams the pieces to disk, so the unchanged parts of a large file are
// copied by the kernel and never held in memory twice.
struct FilePieces {
    struct Range {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        bool operator==(const Range&) const = default;
    };
    using Piece = std::variant<Bytes, Range>;
    // New bytes for a few bytes of the original file, such as one offset field.
    struct Patch {
        std::uint64_t offset = 0;
        Bytes bytes;
    };

    std::vector<Piece> pieces;

    // Empty pieces are skipped; a range continuing the previous range joins it.
    void add(Bytes bytes);
    void addRange(std::uint64_t offset, std::uint64_t length);
    // The range with the patches that lie wholly inside it in place of the bytes they cover;
    // `patches` are in file order and do not overlap.
    void addRange(std::uint64_t offset, std::uint64_t length, std::span<const Patch> patches);

    std::uint64_t size() const;
    // The new file's complete bytes; every range must lie inside `original`.
    Bytes flatten(ByteView original) const;

    bool operator==(const FilePieces&) const = default;
};

// Told how many of the new file's bytes are written so far and how many there are in all;
// returning false asks the writer to stop, which it does by throwing SaveCancelled.
using SaveProgress = std::function<bool(std::uint64_t written, std::uint64_t total)>;

// Writes the pieces in order at the current offset of `fd`, copying the ranges from
// `originalFd` kernel-side (copy_file_range) where the file systems allow it, and otherwise in
// bounded chunks. Throws std::system_error; VellumarkError when the original is shorter than a
// range needs; SaveCancelled when `progress` asks to stop.
void writePieces(int fd, const FilePieces& pieces, int originalFd,
                 const SaveProgress& progress = {});

} // namespace vellumark
