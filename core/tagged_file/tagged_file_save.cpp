// Saving a TaggedFile: in place under a journal when no media byte moves, or a new file image
// swapped in safely.
#include "id3/id3.h"
#include "io/errno_error.h"
#include "io/fault_point.h"
#include "io/file_descriptor.h"
#include "io/file_lock.h"
#include "io/file_pieces.h"
#include "io/file_stamp.h"
#include "io/in_place_write.h"
#include "io/journal.h"
#include "io/mapped_file.h"
#include "io/safe_replace.h"
#include "mp4/mp4.h"
#include "records/save_failure.h"
#include "records/vellumark_error.h"
#include "tagged_file/tagged_file.h"
#include "tagged_file/tagged_file_in_place.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vellumark {

namespace {

constexpr const char* changedOnDisk =
    "The file changed on disk since it was opened. Open it again before saving.";

// "<step> <path>: <reason>", e.g. "Could not open /music/ep.mp3: Permission denied".
[[noreturn]] void failAt(int error, const std::string& step, const std::filesystem::path& path) {
    throwErrno(error, step + " " + path.string());
}

[[noreturn]] void failAt(const std::string& step, const std::filesystem::path& path) {
    failAt(errno, step, path);
}

FilePieces newFilePieces(const TaggedFile& file, ByteView original, const SaveOptions& options) {
    switch (file.format) {
    case AudioFormat::mp3:
        return ID3::writePieces(file, original, options);
    case AudioFormat::mp4:
        return MP4::writePieces(file, original, options);
    }
    throw std::invalid_argument("unknown audio format");
}

// Writing over a tag region or trailer that is no longer where it was read would cut the audio
// at the wrong place, so the file must still have the region and trailer the state describes.
void checkUnchanged(const ID3State& state, ByteView current) {
    const std::size_t region = ID3::tagRegionSize(current);
    // Whatever the new tag, the old one's remains would be kept as audio.
    if (region > current.size())
        throw VellumarkError("The ID3 tag of this file runs past its end: the file is cut short, "
                             "or still being written. Nothing was saved.");
    if (static_cast<std::int64_t>(region) != state.tagRegion ||
        ID3::hasV1Trailer(current, region) != state.hasV1)
        throw VellumarkError(changedOnDisk);
}

// The file open as `fd` must still be the one under its name (not renamed away while the save
// waited for its lock) and, when the record says how it was read, exactly as it was then. A save
// of another process undone just now put back the bytes that were read, under new times.
struct stat checkStillTheFileRead(int fd, const std::filesystem::path& path,
                                  std::optional<FileStamp> readFrom, bool undoneSinceRead) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) failAt("Could not inspect", path);
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) failAt("Could not inspect", path);
    FileStamp found = FileStamp::of(now);
    if (undoneSinceRead && readFrom) {
        found.modifiedSeconds = readFrom->modifiedSeconds;
        found.modifiedNanoseconds = readFrom->modifiedNanoseconds;
    }
    if (named.st_dev != now.st_dev || named.st_ino != now.st_ino ||
        (readFrom && *readFrom != found))
        throw VellumarkError(changedOnDisk);
    return now;
}

// A file cut short while the save read it: what was planned from it cannot be written.
void checkIntact(const MappedFile& current, const struct stat& status) {
    if (current.damaged() || current.size() != static_cast<std::size_t>(status.st_size))
        throw VellumarkError(changedOnDisk);
}

// Writes the edit into the file, open for writing and locked as `fd`, whose bytes are `current`.
void saveInPlace(int fd, const std::filesystem::path& path, const MappedFile& current,
                 const struct stat& status, const InPlaceEdit& edit, WithoutJournal withoutJournal,
                 const SaveProgress& progress) {
    const Journal journal = undoJournal(status, current.bytes(), edit);
    checkIntact(current, status);
    writeInPlace(fd, path, journal, edit, withoutJournal, progress);
}

void save(const TaggedFile& file, const std::filesystem::path& to, const SaveOptions& options,
          const SaveProgress& progress, const RecoveryNote& noteRecovery, LockWait wait) {
    // Whoever follows the save's progress can also stop its wait.
    if (progress && !wait.stillWanted) wait.stillWanted = [&progress] { return progress(0, 0); };
    const std::optional<Recovery> recovered =
        settleInterruptedSave(to, noteRecovery, TellIgnored::no, wait);

    // Opened for writing whichever way the save goes, so a file that may not be written is
    // refused alike, and so the lock is taken on the file the save reads.
    const FileDescriptor target(::open(to.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (target.get() < 0) failAt("Could not open", to);
    struct stat read {};
    if (::fstat(target.get(), &read) != 0) failAt("Could not inspect", to);
    if (!S_ISREG(read.st_mode)) failAt(ENOTSUP, "Could not save", to);
    lockForSaving(target.get(), to, wait);
    read = checkStillTheFileRead(target.get(), to, file.readFrom, recovered == Recovery::undone);
    removeStaleTemporaries(to);
    // Mapped, so a save of a book of hundreds of megabytes reads only what its writer looks at.
    const MappedFile current(target.get(), read, to);
    const ByteView bytes = current.bytes();

    if (file.format == AudioFormat::mp3 && file.id3) {
        checkUnchanged(*file.id3, bytes);
        if (std::optional<ID3::Patch> patch = ID3::inPlacePatch(file, bytes, options)) {
            // A torn patch still reads (the new header declares the whole old region), so a
            // folder that cannot take a journal does not stop it.
            const FilePieces pieces = patchPieces(std::move(*patch), bytes.size());
            saveInPlace(target.get(), to, current, read, inPlaceEdit(pieces, bytes).value(),
                        WithoutJournal::writeAnyway, progress);
            return;
        }
    }
    const FilePieces pieces = newFilePieces(file, bytes, options);
    if (const std::optional<InPlaceEdit> edit = inPlaceEdit(pieces, bytes)) {
        saveInPlace(target.get(), to, current, read, *edit, WithoutJournal::fail, progress);
        return;
    }
    checkIntact(current, read);
    // Written anew, the file would part from its other names.
    if (read.st_nlink > 1)
        throw VellumarkError("This file has more than one name (hard links), and this change "
                             "must write it anew, which would part them. Nothing was saved.");
    replaceFile(
        to, [&](int fd) { writePieces(fd, pieces, target.get(), progress); },
        AtLink::replaceTarget);
}

} // namespace

Bytes TaggedFile::write(ByteView original, const SaveOptions& options) const {
    return newFilePieces(*this, original, options).flatten(original);
}

void TaggedFile::save(const std::filesystem::path& to, const SaveOptions& options,
                      const SaveProgress& progress, const RecoveryNote& noteRecovery,
                      const LockWait& wait) const {
    try {
        vellumark::save(*this, to, options, progress, noteRecovery, wait);
    } catch (const std::system_error& error) {
        throw SaveFailure(error.code(), error.what());
    }
}

} // namespace vellumark
