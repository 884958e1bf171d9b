// Saving a TaggedFile: the in-place MP3 patch, or a new file image swapped in safely.
#include "id3/id3.h"
#include "model/file_pieces.h"
#include "model/safe_replace.h"
#include "model/tagged_file.h"
#include "model/vellumark_error.h"
#include "mp4/mp4.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vellumark {

namespace {

constexpr const char* changedOnDisk =
    "The file changed on disk since it was opened. Open it again before saving.";

[[noreturn]] void throwErrno(const std::string& what, const std::filesystem::path& path) {
    throw std::system_error(errno, std::generic_category(), what + " " + path.string());
}

// Sole owner of a descriptor: a copy would close the same number twice. A negative value is
// accepted, so callers check get() right after opening.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    // An error from closing is of no use to anyone at this point.
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// The current file: its bytes (mapped read-only) and a descriptor the rewrite copies from.
class CurrentFile {
public:
    // When a later step throws, this class's destructor does not run, but the finished member fd_
    // still closes the descriptor. Mapping comes last among the steps that can fail, so no mapping
    // is left behind.
    explicit CurrentFile(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        if (fd_.get() < 0) throwErrno("Could not open", path);
        if (::fstat(fd_.get(), &stat_) != 0) throwErrno("Could not inspect", path);
        if (!S_ISREG(stat_.st_mode))
            throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                    "Not a regular file: " + path.string());
        const auto size = static_cast<std::size_t>(stat_.st_size);
        // mmap rejects a length of zero, so an empty file keeps an empty view, which also tells
        // the destructor that there is nothing to unmap.
        if (size == 0) return;
        void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd_.get(), 0);
        if (mapped == MAP_FAILED) throwErrno("Could not read", path);
        bytes_ = ByteView(static_cast<const std::uint8_t*>(mapped), size);
    }
    CurrentFile(const CurrentFile&) = delete;
    CurrentFile& operator=(const CurrentFile&) = delete;
    ~CurrentFile() {
        if (!bytes_.empty()) ::munmap(const_cast<std::uint8_t*>(bytes_.data()), bytes_.size());
    }

    // The view points into the mapping and dies with this object.
    ByteView bytes() const { return bytes_; }
    int fd() const { return fd_.get(); }
    const struct stat& status() const { return stat_; }

private:
    FileDescriptor fd_;
    struct stat stat_ {};
    ByteView bytes_;
};

FilePieces newFilePieces(const TaggedFile& file, ByteView original) {
    switch (file.format) {
    case AudioFormat::mp3:
        return ID3::writePieces(file, original);
    case AudioFormat::mp4:
        return MP4::writePieces(file, original);
    }
    // Reached when `format` holds a value outside the enumerators handled above.
    throw std::invalid_argument("unknown audio format");
}

// Writing over a tag region or trailer that is no longer where it was read would cut the audio
// at the wrong place, so the file must still have the region and trailer the state describes.
void checkUnchanged(const ID3State& state, ByteView current) {
    // A file in which no ID3 state is found any more counts as changed too.
    const std::optional<ID3State> now = ID3::read(current).id3;
    if (!now || now->tagRegion != state.tagRegion || now->hadV1 != state.hadV1)
        throw VellumarkError(changedOnDisk);
}

// pwrite may take fewer bytes than asked, so the loop goes on with the rest: if 4 of 10 bytes at
// offset 100 are written, the next call writes 6 at 104. An interrupted call has written nothing
// and is repeated as it was.
void writeAllAt(int fd, ByteView bytes, std::int64_t offset, const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
        if (written < 0) {
            if (errno == EINTR) continue;
            throwErrno("Could not write", path);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += written;
    }
}

void patchInPlace(const std::filesystem::path& path, const ID3::Patch& patch,
                  const struct stat& read) {
    // Opened without O_CREAT or O_TRUNC: a file that has vanished is an error, and the audio
    // outside the patch stays in place.
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (file.get() < 0) throwErrno("Could not open", path);
    struct stat now {};
    if (::fstat(file.get(), &now) != 0) throwErrno("Could not inspect", path);
    // The path is opened a second time here, so it may now lead to another file. Device and inode
    // reveal a replaced file, and the size one that grew or shrank, before the first byte is
    // written.
    if (now.st_dev != read.st_dev || now.st_ino != read.st_ino || now.st_size != read.st_size)
        throw VellumarkError(changedOnDisk);

    writeAllAt(file.get(), patch.head, 0, path);
    if (patch.v1) {
        const auto& [offset, bytes] = *patch.v1;
        writeAllAt(file.get(), bytes, offset, path);
        // The file ends right after the trailer: 128 bytes written at offset 1000 give a length of
        // 1128.
        if (::ftruncate(file.get(), offset + static_cast<off_t>(bytes.size())) != 0)
            throwErrno("Could not truncate", path);
    }
    // Write errors the system has held back surface here, so save() does not return as if the
    // patch had reached the disk.
    if (::fsync(file.get()) != 0) throwErrno("Could not write", path);
}

} // namespace

Bytes TaggedFile::write(ByteView original) const {
    return newFilePieces(*this, original).flatten(original);
}

// An MP3 with ID3 state is patched in place when inPlacePatch offers a patch; everything else is
// rewritten through replaceFile. `patch` and `read` are declared outside the block because they
// are used after the mapping is gone, so the patch must not hold views into it.
void TaggedFile::save(const std::filesystem::path& to) const {
    std::optional<ID3::Patch> patch;
    struct stat read {};
    {
        CurrentFile current(to);
        if (format == AudioFormat::mp3 && id3) {
            // Must come before either way of writing, since both the patch and the rewritten
            // pieces build on the tag region in the state.
            checkUnchanged(*id3, current.bytes());
            patch = ID3::inPlacePatch(*this, current.bytes());
        }
        if (!patch) {
            const FilePieces pieces = newFilePieces(*this, current.bytes());
            // `current` has to live until replaceFile returns, because the pieces can refer to
            // ranges of the old file that are copied through its descriptor. That descriptor still
            // reads the old content even once the name leads to the new file.
            replaceFile(to, [&](int fd) { writePieces(fd, pieces, current.fd()); });
            return;
        }
        read = current.status();
    }
    // The in-place path holds exactly one descriptor, the one it writes through.
    patchInPlace(to, *patch, read);
}

} // namespace vellumark
