#pragma once

#include "base/bytes.h"
#include "io/file_pieces.h"
#include "io/journal.h"

#include <cstdint>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace vellumark {

// A save that leaves every byte it does not change where it was: new bytes at a few offsets,
// and the file's new length (longer or shorter only at its end).
struct InPlaceEdit {
    struct Change {
        std::uint64_t offset = 0;
        Bytes bytes;
        bool operator==(const Change&) const = default;
    };
    std::vector<Change> changes; // in offset order, apart from each other, inside newSize
    std::uint64_t newSize = 0;

    bool operator==(const InPlaceEdit&) const = default;
};

// The journal that undoes `edit` on the file `status` describes, whose bytes are `current`: the
// old bytes under every change, and those the new length cuts off.
Journal undoJournal(const struct stat& status, ByteView current, const InPlaceEdit& edit);

// When the folder cannot take a journal (no write permission, no space left): fail, or write
// without one where a torn write still leaves a readable file.
enum class WithoutJournal { fail, writeAnyway };

// Writes `edit` into `file`, open for writing and locked (lockForSaving) as `fd`, under
// `journal`, its undoJournal: the journal first, flushed with its folder; then the changes and
// the new length; then a flush of the file; then the journal goes. A failure on the way puts
// the old bytes back before it is thrown; a crash leaves the journal for the next open to undo.
// `progress` hears of the start, where it can still stop the save (SaveCancelled, nothing
// touched), and of the end. Throws std::system_error.
void writeInPlace(int fd, const std::filesystem::path& file, const Journal& journal,
                  const InPlaceEdit& edit, WithoutJournal withoutJournal,
                  const SaveProgress& progress = {});

} // namespace vellumark
