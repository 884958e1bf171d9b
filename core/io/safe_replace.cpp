#include "io/safe_replace.h"

#include "base/uuid.h"
#include "io/errno_error.h"
#include "io/fault_point.h"
#include "io/file_descriptor.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vellumark {

namespace {

// Errors about the temporary file name its folder, not its random name: the file is gone by
// the time anyone reads the message, and a full disk or read-only folder is what they must fix.
std::string inFolderOf(const std::filesystem::path& temporary) {
    return "a temporary file in " + temporary.parent_path().string();
}

// The temporary file until it has been renamed over the target: closed and removed unless
// the replacement went through.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ < 0) throwErrno("Could not create " + inFolderOf(path_));
        // Held until the file is closed: a temporary nobody holds was left by a killed save.
        ::flock(fd_, LOCK_EX | LOCK_NB);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!renamed_) ::unlink(path_.c_str());
    }

    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

    // Before any content: a replacement that cannot keep the owner must not start.
    void takeAttributesOf(const struct stat& target, const std::filesystem::path& real) {
        // Owner first: changing it may clear the set-user-id and set-group-id bits.
        struct stat own {};
        if (::fstat(fd_, &own) != 0) throwErrno("Could not inspect " + inFolderOf(path_));
        const bool sameOwner = own.st_uid == target.st_uid && own.st_gid == target.st_gid;
        if (!sameOwner && ::fchown(fd_, target.st_uid, target.st_gid) != 0)
            throwErrno("Could not keep the owner of " + real.string() + " on its new copy");
        if (::fchmod(fd_, target.st_mode & 07777) != 0)
            throwErrno("Could not set the permissions of " + inFolderOf(path_));
    }

    void closeFlushed() {
        if (::fsync(fd_) != 0) throwErrno("Could not write " + inFolderOf(path_));
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0) throwErrno("Could not write " + inFolderOf(path_));
    }

    void renameOver(const std::filesystem::path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0)
            throwErrno("Could not replace " + target.string());
        renamed_ = true;
    }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    bool renamed_ = false;
};

// The path itself, made absolute with its folder resolved, so a link there is what gets
// replaced; `missing` tells whether anything is there.
std::filesystem::path linkItself(const std::filesystem::path& target, std::error_code& missing) {
    const std::filesystem::path absolute = std::filesystem::absolute(target);
    const std::filesystem::path real =
        std::filesystem::weakly_canonical(absolute.parent_path()) / absolute.filename();
    struct stat status {};
    if (::lstat(real.c_str(), &status) != 0)
        missing = std::error_code(errno, std::generic_category());
    return real;
}

// A temporary of `name` (".<name>.tagging-" and a UUID of 36 characters).
bool isTemporaryOf(const std::string& entry, const std::string& name) {
    const std::string prefix = "." + name + ".tagging-";
    return entry.size() == prefix.size() + 36 && entry.starts_with(prefix) &&
           entry.find_first_not_of("0123456789abcdefABCDEF-", prefix.size()) == std::string::npos;
}

// The permission bits a newly created file gets from this process.
mode_t defaultFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

void flushFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throwErrno("Could not open the folder " + folder.string());
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot flush a folder; the rename is then as durable as they make it.
    if (result != 0 && error != EINVAL && error != ENOTSUP) {
        errno = error;
        throwErrno("Could not flush the folder " + folder.string());
    }
}

void removeStaleTemporaries(const std::filesystem::path& target) {
    std::error_code failed;
    const std::filesystem::path real = std::filesystem::canonical(target, failed);
    if (failed) return;
    const std::string name = real.filename().string();
    for (const auto& entry : std::filesystem::directory_iterator(real.parent_path(), failed)) {
        if (!isTemporaryOf(entry.path().filename().string(), name)) continue;
        const FileDescriptor fd(::open(entry.path().c_str(),
                                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        struct stat status {};
        if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
            status.st_uid != ::geteuid() || status.st_nlink != 1)
            continue;
        // A live save holds its temporary's lock; taking it proves nobody writes this one.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) ::unlink(entry.path().c_str());
    }
}

std::filesystem::path temporaryPathFor(const std::filesystem::path& target) {
    const std::string name = target.filename().string();
    return target.parent_path() / ("." + name + ".tagging-" + UUID::random().text());
}

namespace {

// A device, a pipe or a socket (/dev/null, /dev/stdout, a FIFO), reached through any links.
bool isStream(const std::filesystem::path& target) {
    struct stat status {};
    return ::stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
           !S_ISDIR(status.st_mode);
}

void writeInto(const std::filesystem::path& stream,
               const std::function<void(int fd)>& writeContent) {
    const FileDescriptor fd(::open(stream.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) throwErrno("Could not open " + stream.string());
    try {
        writeContent(fd.get());
    } catch (const std::system_error& error) {
        throw std::system_error(error.code(), "Could not write " + stream.string());
    }
}

} // namespace

void replaceFile(const std::filesystem::path& target,
                 const std::function<void(int fd)>& writeContent, AtLink atLink) {
    // Written into, never replaced: a rename would leave a plain file where the device or
    // pipe was (for root, even in place of /dev/null).
    if (isStream(target)) return writeInto(target, writeContent);
    std::error_code missing;
    std::filesystem::path real = atLink == AtLink::replaceTarget
                                     ? std::filesystem::canonical(target, missing)
                                     : linkItself(target, missing);
    struct stat attributes {};
    if (missing == std::errc::no_such_file_or_directory) {
        // A new file: it gets the permissions any newly created file would get.
        real = std::filesystem::weakly_canonical(std::filesystem::absolute(target));
        attributes.st_uid = ::geteuid();
        attributes.st_gid = ::getegid();
        attributes.st_mode = defaultFileMode();
    } else if (missing) {
        throw std::system_error(missing, "Could not inspect " + target.string());
    } else if (::lstat(real.c_str(), &attributes) != 0) {
        throwErrno("Could not inspect " + real.string());
    } else if (S_ISLNK(attributes.st_mode)) {
        // A link replaced by a new file: that file is ours, with the mode of any new file.
        attributes.st_uid = ::geteuid();
        attributes.st_gid = ::getegid();
        attributes.st_mode = defaultFileMode();
    }

    TemporaryFile temporary(temporaryPathFor(real));
    faultPoint("temporary-created");
    temporary.takeAttributesOf(attributes, real);
    try {
        writeContent(temporary.fd());
    } catch (const std::system_error& error) {
        // The writer knows only the descriptor; say which file could not be written.
        throw std::system_error(error.code(), "Could not write " + inFolderOf(temporary.path()));
    }
    faultPoint("temporary-written");
    temporary.closeFlushed();
    faultPoint("temporary-flushed");
    temporary.renameOver(real);
    faultPoint("replaced");
    flushFolder(real.parent_path());
}

} // namespace vellumark
