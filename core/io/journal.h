#pragma once

#include "base/bytes.h"
#include "io/file_lock.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vellumark {

// The undo record of a save that writes into a file in place. It lies beside the file
// (".<name>.tagging-journal") from before the first byte is overwritten until the file is
// flushed, and holds what a later open needs to put the old file back after a crash: the
// file's identity, the old bytes of every range the save overwrites or cuts off, and a
// checksum of each range's new bytes, which tells a finished save from an interrupted one.
struct Journal {
    struct Range {
        std::uint64_t offset = 0;
        Bytes oldBytes;              // what lay there; shorter than the new bytes past the old end
        std::uint64_t newLength = 0; // the new bytes written at `offset`
        std::uint64_t newChecksum = 0;
        bool operator==(const Range&) const = default;
    };

    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t oldSize = 0;
    std::uint64_t newSize = 0;
    std::vector<Range> ranges;

    // Big-endian fields, the ranges, and a checksum of all of it at the end.
    Bytes encoded() const;
    // Absent unless `bytes` are one whole journal whose checksum holds (a crash while it was
    // being written leaves one that does not).
    static std::optional<Journal> decode(ByteView bytes);
    // True when the ranges describe a save this program could have made: in order and apart,
    // inside the old and new sizes, each holding exactly the old bytes under its new bytes, and
    // the bytes a shrinking save cut off; and when a file of `presentSize` bytes is one such a
    // save could have left. Nothing of a journal is written back unless this holds.
    bool fitsFileOf(std::uint64_t presentSize) const;

    bool operator==(const Journal&) const = default;
};

// A 64-bit checksum of a byte sequence, fed in pieces of any size (eight bytes at a time, so a
// journal of a few megabytes costs little). It guards against torn writes, not tampering.
class Checksum {
public:
    void add(ByteView bytes);
    std::uint64_t value() const;
    static std::uint64_t of(ByteView bytes);

private:
    void mix(std::uint64_t word);

    std::uint64_t state_ = 0x6a09e667f3bcc908ULL;
    std::uint64_t length_ = 0;
    std::uint64_t pending_ = 0; // the bytes of an unfinished word, first byte lowest
};

// Where the journal of `file` lies: beside the file a symbolic link points to, since that is
// the file a save writes into.
std::filesystem::path journalPathFor(const std::filesystem::path& file);

// Writes the journal at `path` (never through a link) and flushes it and its folder, so it is
// on disk before the file is touched. Throws std::system_error; nothing is left on failure.
void writeJournal(const std::filesystem::path& path, const Journal& journal);

// Puts the old bytes and the old length back into the file open as `fd`, and flushes it.
// Throws SaveFailure naming `file`.
void putOldBytesBack(int fd, const Journal& journal, const std::filesystem::path& file);

// What a recovery did to an interrupted in-place save.
enum class Recovery {
    undone,    // the file holds its old bytes again (or had never been touched)
    finished,  // the save had written everything; only its journal was left
    discarded, // our journal was torn or made no sense for the file: removed, nothing undone
    ignored,   // a file under the journal's name that is not ours: left alone, nothing undone
};

// The sentence the user reads after the name of `file` and ": ".
std::string recoveryNote(Recovery recovery, const std::filesystem::path& file);

// Told, once, when opening or saving a file found one of its saves interrupted and put the
// file right; gets the sentence of recoveryNote.
using RecoveryNote = std::function<void(const std::string& sentence)>;

// Looks for a journal of `file` and, when there is one, finishes with it. Only a journal that is
// provably ours is trusted: a regular file, not a link, with one name, mode 0600, owned by the
// file's owner or by this process's user, and of a size a journal of this file can have.
// Anything else under its name is left alone (`ignored`). Ours but torn, or describing a save
// the file cannot have been through, it is removed (`discarded`); of another file, removed
// silently; a save whose new bytes are all in place only loses its journal; any other save is
// undone. Waits for a save of the file running in another process. Absent when there was
// nothing to recover. Throws SaveFailure ("Could not undo an interrupted save of <file>:
// <reason>") when an undo cannot be written; the journal then stays for a later try.
std::optional<Recovery> recoverInterruptedSave(const std::filesystem::path& file,
                                               const LockWait& wait = {});
// recoverInterruptedSave, telling `noteRecovery` what it did, as opening and saving do first. A
// save, which follows an open that told, does not tell again of a journal that is not ours.
enum class TellIgnored { yes, no };
std::optional<Recovery> settleInterruptedSave(const std::filesystem::path& file,
                                              const RecoveryNote& noteRecovery,
                                              TellIgnored tellIgnored, const LockWait& wait);

} // namespace vellumark
