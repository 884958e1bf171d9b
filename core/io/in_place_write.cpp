#include "io/in_place_write.h"

#include "io/errno_error.h"
#include "io/fault_point.h"
#include "io/file_descriptor.h"
#include "io/journal.h"
#include "records/vellumark_error.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vellumark {

namespace {

// The folder refuses a new file, which it may well do while the file itself takes writes.
bool folderRefused(const std::system_error& error) {
    const int code = error.code().value();
    return code == EACCES || code == EPERM || code == ENOSPC || code == EDQUOT;
}

void writeChange(int fd, ByteView bytes, std::uint64_t offset, const std::filesystem::path& file) {
    if (!writeAllAt(fd, bytes, offset)) throwErrno("Could not write " + file.string());
}

// The changes in order, with a named stop in the middle of them for the crash tests.
void writeChanges(int fd, const InPlaceEdit& edit, std::uint64_t total,
                  const std::filesystem::path& file) {
    std::uint64_t done = 0;
    for (const auto& change : edit.changes) {
        const ByteView bytes = change.bytes;
        const std::uint64_t half = total / 2;
        if (done <= half && half < done + bytes.size()) {
            const std::size_t first = half - done;
            writeChange(fd, bytes.first(first), change.offset, file);
            faultPoint("region-half-written");
            writeChange(fd, bytes.subspan(first), change.offset + first, file);
        } else {
            writeChange(fd, bytes, change.offset, file);
        }
        done += bytes.size();
    }
}

} // namespace

Journal undoJournal(const struct stat& status, ByteView current, const InPlaceEdit& edit) {
    Journal journal{static_cast<std::uint64_t>(status.st_dev),
                    static_cast<std::uint64_t>(status.st_ino),
                    current.size(),
                    edit.newSize,
                    {}};
    for (const InPlaceEdit::Change& change : edit.changes) {
        const ByteView old = slice(current, change.offset, change.offset + change.bytes.size());
        journal.ranges.push_back({change.offset, Bytes(old.begin(), old.end()), change.bytes.size(),
                                  Checksum::of(change.bytes)});
    }
    // Bytes cut off the end go back too.
    if (edit.newSize < current.size()) {
        const ByteView cut = current.subspan(edit.newSize);
        journal.ranges.push_back(
            {edit.newSize, Bytes(cut.begin(), cut.end()), 0, Checksum::of({})});
    }
    return journal;
}

void writeInPlace(int fd, const std::filesystem::path& file, const Journal& journal,
                  const InPlaceEdit& edit, WithoutJournal withoutJournal,
                  const SaveProgress& progress) {
    std::uint64_t total = 0;
    for (const auto& change : edit.changes) total += change.bytes.size();
    if (progress && !progress(0, total)) throw SaveCancelled();
    if (edit.changes.empty() && edit.newSize == journal.oldSize) return; // the file is the same
    const std::filesystem::path journalPath = journalPathFor(file);
    bool journaled = true;
    try {
        writeJournal(journalPath, journal);
    } catch (const std::system_error& error) {
        if (withoutJournal == WithoutJournal::fail || !folderRefused(error)) throw;
        journaled = false;
    }
    faultPoint("journal-written");
    try {
        writeChanges(fd, edit, total, file);
        if (edit.newSize != journal.oldSize &&
            ::ftruncate(fd, static_cast<off_t>(edit.newSize)) != 0)
            throwErrno("Could not truncate " + file.string());
        faultPoint("region-written");
        if (::fsync(fd) != 0) throwErrno("Could not write " + file.string());
        faultPoint("file-flushed");
    } catch (...) {
        if (journaled) {
            try {
                putOldBytesBack(fd, journal, file);
                ::unlink(journalPath.c_str());
            } catch (const std::system_error&) {
                // The journal stays, and the next open undoes the save.
            }
        }
        throw;
    }
    // Should the removal fail, the next open finds the new bytes in place and removes it.
    if (journaled) ::unlink(journalPath.c_str());
    faultPoint("journal-removed");
    // Done: an answer to stop comes too late to matter.
    if (progress) progress(total, total);
}

} // namespace vellumark
