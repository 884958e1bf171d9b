// Saving a TaggedFile: in place under a journal when no media byte moves, or a new file image
// swapped in safely.
#include "id3/id3.h"
#include "io/errno_error.h"
#include "io/fault_point.h"
#include "io/file_descriptor.h"
#include "io/file_pieces.h"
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

FilePieces newFilePieces(const TaggedFile& file, ByteView original) {
    switch (file.format) {
    case AudioFormat::mp3:
        return ID3::writePieces(file, original);
    case AudioFormat::mp4:
        return MP4::writePieces(file, original);
    }
    throw std::invalid_argument("unknown audio format");
}

// Writing over a tag region or trailer that is no longer where it was read would cut the audio
// at the wrong place, so the file must still have the region and trailer the state describes.
void checkUnchanged(const ID3State& state, ByteView current) {
    const std::size_t region = ID3::tagRegionSize(current);
    if (static_cast<std::int64_t>(region) != state.tagRegion ||
        ID3::hasV1Trailer(current, region) != state.hadV1)
        throw VellumarkError(changedOnDisk);
}

// Writes the edit into the file the save mapped, after making sure it is still that file.
void saveInPlace(const std::filesystem::path& path, ByteView current, const InPlaceEdit& edit,
                 const struct stat& read, WithoutJournal withoutJournal,
                 const SaveProgress& progress) {
    const FileDescriptor file(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) failAt("Could not open", path);
    lockForSaving(file.get(), path);
    struct stat now {};
    if (::fstat(file.get(), &now) != 0) failAt("Could not inspect", path);
    if (now.st_dev != read.st_dev || now.st_ino != read.st_ino || now.st_size != read.st_size)
        throw VellumarkError(changedOnDisk);
    writeInPlace(file.get(), path, current, edit, withoutJournal, progress);
}

void save(const TaggedFile& file, const std::filesystem::path& to, const SaveProgress& progress,
          const RecoveryNote& noteRecovery) {
    settleInterruptedSave(to, noteRecovery);

    // Opened before the file is mapped: a rewrite copies the unchanged ranges from it.
    const FileDescriptor source(::open(to.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (source.get() < 0) failAt("Could not open", to);
    struct stat read {};
    if (::fstat(source.get(), &read) != 0) failAt("Could not inspect", to);
    if (S_ISDIR(read.st_mode)) failAt(EISDIR, "Could not save", to);
    if (!S_ISREG(read.st_mode)) failAt(ENOTSUP, "Could not save", to);
    const MappedFile current(to);
    struct stat mapped {};
    if (::stat(to.c_str(), &mapped) != 0) failAt("Could not inspect", to);
    if (mapped.st_ino != read.st_ino || mapped.st_dev != read.st_dev ||
        current.size() != static_cast<std::size_t>(read.st_size))
        throw VellumarkError(changedOnDisk);

    if (file.format == AudioFormat::mp3 && file.id3) {
        checkUnchanged(*file.id3, current.bytes());
        if (std::optional<ID3::Patch> patch = ID3::inPlacePatch(file, current.bytes())) {
            // A torn patch still reads (the new header declares the whole old region), so a
            // folder that cannot take a journal does not stop it.
            const FilePieces pieces = patchPieces(std::move(*patch), current.size());
            saveInPlace(to, current.bytes(), inPlaceEdit(pieces, current.bytes()).value(), read,
                        WithoutJournal::writeAnyway, progress);
            return;
        }
    }
    const FilePieces pieces = newFilePieces(file, current.bytes());
    if (const std::optional<InPlaceEdit> edit = inPlaceEdit(pieces, current.bytes())) {
        saveInPlace(to, current.bytes(), *edit, read, WithoutJournal::fail, progress);
        return;
    }
    replaceFile(to, [&](int fd) { writePieces(fd, pieces, source.get(), progress); });
}

} // namespace

Bytes TaggedFile::write(ByteView original) const {
    return newFilePieces(*this, original).flatten(original);
}

void TaggedFile::save(const std::filesystem::path& to, const SaveProgress& progress,
                      const RecoveryNote& noteRecovery) const {
    try {
        vellumark::save(*this, to, progress, noteRecovery);
    } catch (const std::system_error& error) {
        throw SaveFailure(error.code(), error.what());
    }
}

} // namespace vellumark
