// Saving a TaggedFile: the in-place MP3 patch, or a new file image swapped in safely.
#include "id3/id3.h"
#include "io/errno_error.h"
#include "io/fault_point.h"
#include "io/file_descriptor.h"
#include "io/file_pieces.h"
#include "io/mapped_file.h"
#include "io/safe_replace.h"
#include "mp4/mp4.h"
#include "records/save_failure.h"
#include "records/vellumark_error.h"
#include "tagged_file/tagged_file.h"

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
    const std::optional<ID3State> now = ID3::read(current).id3;
    if (!now || now->tagRegion != state.tagRegion || now->hadV1 != state.hadV1)
        throw VellumarkError(changedOnDisk);
}

void writeAllAt(int fd, ByteView bytes, std::int64_t offset, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (written < 0) {
            if (errno == EINTR) continue;
            failAt("Could not write", path);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += written;
    }
}

void patchInPlace(const std::filesystem::path& path, const ID3::Patch& patch,
                  const struct stat& read) {
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (file.get() < 0) failAt("Could not open", path);
    struct stat now {};
    if (::fstat(file.get(), &now) != 0) failAt("Could not inspect", path);
    if (now.st_dev != read.st_dev || now.st_ino != read.st_ino || now.st_size != read.st_size)
        throw VellumarkError(changedOnDisk);

    // Not atomic. A crash between these writes, or inside the head's write (the kernel may stop
    // it between pages; a power cut may keep any set of sectors), leaves old and new bytes mixed.
    // The audio stays where it was: the new head fills exactly the old tag region and its
    // header, in the first sector, declares all of it. So the file still reads, with the frames
    // after a tear lost or taken from the old tag. Between the head and the trailer the file has
    // the new tag and the old ID3v1 trailer, or a trailer that was to be cut. Saving again
    // completes it.
    writeAllAt(file.get(), patch.head, 0, path);
    faultPoint("head-written");
    if (patch.v1) {
        const auto& [offset, bytes] = *patch.v1;
        writeAllAt(file.get(), bytes, offset, path);
        faultPoint("trailer-written");
        if (::ftruncate(file.get(), offset + static_cast<off_t>(bytes.size())) != 0)
            failAt("Could not truncate", path);
    }
    if (::fsync(file.get()) != 0) failAt("Could not write", path);
}

void save(const TaggedFile& file, const std::filesystem::path& to, const SaveProgress& progress) {
    std::optional<ID3::Patch> patch;
    struct stat read {};
    {
        // Opened before the file is mapped: a rewrite copies the unchanged ranges from it.
        const FileDescriptor source(::open(to.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (source.get() < 0) failAt("Could not open", to);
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
            patch = ID3::inPlacePatch(file, current.bytes());
        }
        if (!patch) {
            const FilePieces pieces = newFilePieces(file, current.bytes());
            replaceFile(to, [&](int fd) { writePieces(fd, pieces, source.get(), progress); });
            return;
        }
    }
    // The in-place path holds exactly one descriptor, the one it writes through.
    patchInPlace(to, *patch, read);
}

} // namespace

Bytes TaggedFile::write(ByteView original) const {
    return newFilePieces(*this, original).flatten(original);
}

void TaggedFile::save(const std::filesystem::path& to, const SaveProgress& progress) const {
    try {
        vellumark::save(*this, to, progress);
    } catch (const std::system_error& error) {
        throw SaveFailure(error.code(), error.what());
    }
}

} // namespace vellumark
