#include "io/journal.h"

#include "io/errno_error.h"
#include "io/file_descriptor.h"
#include "io/safe_replace.h"
#include "records/save_failure.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumark {

namespace {

constexpr std::string_view magic = "VMJOURN1";
constexpr std::size_t headerSize = 8 + 4 * 8 + 4;
constexpr std::size_t rangeHeaderSize = 4 * 8;
constexpr std::size_t checksumSize = 8;

void put64(Bytes& out, std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Reads the fields of a journal in order; any read past the end marks it broken.
class Reader {
public:
    explicit Reader(ByteView bytes) : bytes_(bytes) {}
    std::uint64_t next64() {
        if (!fits(bytes_, at_, 8)) broken_ = true;
        const std::uint64_t value = be64(bytes_, at_);
        at_ += 8;
        return value;
    }
    ByteView next(std::uint64_t count) {
        if (count > bytes_.size() || !fits(bytes_, at_, count)) {
            broken_ = true;
            return {};
        }
        const ByteView view = bytes_.subspan(at_, count);
        at_ += count;
        return view;
    }
    bool broken() const { return broken_; }
    std::size_t at() const { return at_; }
    void skip(std::size_t count) { at_ += count; }

private:
    ByteView bytes_;
    std::size_t at_ = 0;
    bool broken_ = false;
};

// Told whole, on opening as on saving: the bare reason would not say that a recovery failed.
[[noreturn]] void undoFailed(int error, const std::filesystem::path& file) {
    const std::error_code code(error, std::generic_category());
    throw SaveFailure(code, "Could not undo an interrupted save of " + file.string() + ": " +
                                code.message());
}

[[noreturn]] void undoFailed(const std::filesystem::path& file) {
    undoFailed(errno, file);
}

void writeBack(int fd, ByteView bytes, std::uint64_t offset, const std::filesystem::path& file) {
    if (!writeAllAt(fd, bytes, offset)) undoFailed(file);
}

// True when the file has the new length and every range its new bytes: the save was complete.
bool holdsNewBytes(int fd, const Journal& journal) {
    struct stat now {};
    if (::fstat(fd, &now) != 0 || static_cast<std::uint64_t>(now.st_size) != journal.newSize)
        return false;
    Bytes buffer(1 << 16);
    for (const Journal::Range& range : journal.ranges) {
        Checksum checksum;
        for (std::uint64_t done = 0; done < range.newLength;) {
            const std::size_t want = std::min<std::uint64_t>(buffer.size(), range.newLength - done);
            const ssize_t got =
                ::pread(fd, buffer.data(), want, static_cast<off_t>(range.offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            checksum.add(ByteView(buffer).first(static_cast<std::size_t>(got)));
            done += static_cast<std::uint64_t>(got);
        }
        if (checksum.value() != range.newChecksum) return false;
    }
    return true;
}

// The most a journal of a file now `presentSize` bytes long can hold: the old bytes under the
// changes lie inside the file, and the headers of ranges at least a few bytes apart and what a
// shrinking save cut off take less again. Larger is not ours, whatever it says.
std::uint64_t largestJournalFor(std::uint64_t presentSize) {
    return headerSize + checksumSize + 2 * presentSize + (std::uint64_t{1} << 20);
}

// A journal left by this program is a regular file of ours with one name and mode 0600; the
// owner is the file's, or this process's user (who may save a file they do not own).
bool provablyOurs(const struct stat& journal, const struct stat& file) {
    return S_ISREG(journal.st_mode) && journal.st_nlink == 1 && (journal.st_mode & 07777) == 0600 &&
           (journal.st_uid == file.st_uid || journal.st_uid == ::geteuid()) &&
           static_cast<std::uint64_t>(journal.st_size) <=
               largestJournalFor(static_cast<std::uint64_t>(file.st_size));
}

// Opens what lies under the journal's name without following a link or waiting on a pipe.
// Absent when nothing does; a descriptor of -1 when something does that cannot be opened.
std::optional<FileDescriptor> openJournal(const std::filesystem::path& path) {
    FileDescriptor fd(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0 && errno == ENOENT) return std::nullopt;
    return fd;
}

// Hands the journal's bytes to `sink` in order (its fields, each range with its old bytes, and
// last the checksum of all that came before), without gathering them in one buffer.
template <typename Sink> void encodeJournal(const Journal& journal, Sink sink) {
    Checksum checksum;
    const auto put = [&](ByteView bytes) {
        checksum.add(bytes);
        sink(bytes);
    };
    Bytes fields;
    append(fields, magic);
    for (const std::uint64_t value :
         {journal.device, journal.inode, journal.oldSize, journal.newSize})
        put64(fields, value);
    append(fields, be32bytes(static_cast<std::uint32_t>(journal.ranges.size())));
    put(fields);
    for (const Journal::Range& range : journal.ranges) {
        fields.clear();
        for (const std::uint64_t value : {range.offset, std::uint64_t{range.oldBytes.size()},
                                          range.newLength, range.newChecksum})
            put64(fields, value);
        put(fields);
        put(range.oldBytes);
    }
    fields.clear();
    put64(fields, checksum.value());
    sink(fields);
}

} // namespace

void Checksum::mix(std::uint64_t word) {
    state_ = std::rotl(state_ ^ word, 29) * 0x9e3779b97f4a7c15ULL;
}

void Checksum::add(ByteView bytes) {
    std::size_t at = 0;
    // Finish a word begun by the previous piece, then whole words, then keep the rest.
    while (length_ % 8 != 0 && at < bytes.size()) {
        pending_ |= std::uint64_t{bytes[at++]} << (8 * (length_ % 8));
        if (++length_ % 8 == 0) {
            mix(pending_);
            pending_ = 0;
        }
    }
    for (; at + 8 <= bytes.size(); at += 8, length_ += 8) {
        std::uint64_t word = 0;
        for (int i = 7; i >= 0; --i) word = (word << 8) | bytes[at + static_cast<std::size_t>(i)];
        mix(word);
    }
    for (; at < bytes.size(); ++at, ++length_)
        pending_ |= std::uint64_t{bytes[at]} << (8 * (length_ % 8));
}

std::uint64_t Checksum::value() const {
    // The length and the unfinished word go in last, then the bits are spread (MurmurHash3's
    // finaliser), so a change anywhere moves the whole value.
    std::uint64_t hash = std::rotl(state_ ^ pending_, 29) * 0x9e3779b97f4a7c15ULL ^ length_;
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ULL;
    return hash ^ (hash >> 33);
}

std::uint64_t Checksum::of(ByteView bytes) {
    Checksum checksum;
    checksum.add(bytes);
    return checksum.value();
}

Bytes Journal::encoded() const {
    Bytes out;
    encodeJournal(*this, [&](ByteView bytes) { append(out, bytes); });
    return out;
}

std::optional<Journal> Journal::decode(ByteView bytes) {
    if (bytes.size() < headerSize + checksumSize || !startsWith(bytes, 0, magic))
        return std::nullopt;
    const ByteView body = bytes.first(bytes.size() - checksumSize);
    if (Checksum::of(body) != be64(bytes, body.size())) return std::nullopt;

    Reader reader(body);
    reader.skip(magic.size());
    Journal journal;
    journal.device = reader.next64();
    journal.inode = reader.next64();
    journal.oldSize = reader.next64();
    journal.newSize = reader.next64();
    const std::uint32_t count = be32(body, reader.at());
    reader.skip(4);
    if (count > (body.size() - headerSize) / rangeHeaderSize) return std::nullopt;
    for (std::uint32_t i = 0; i < count; ++i) {
        Range range;
        range.offset = reader.next64();
        const std::uint64_t oldLength = reader.next64();
        range.newLength = reader.next64();
        range.newChecksum = reader.next64();
        const ByteView old = reader.next(oldLength);
        if (reader.broken()) return std::nullopt;
        range.oldBytes.assign(old.begin(), old.end());
        journal.ranges.push_back(std::move(range));
    }
    if (reader.broken() || reader.at() != body.size()) return std::nullopt;
    return journal;
}

bool Journal::fitsFileOf(std::uint64_t presentSize) const {
    const bool grows = newSize >= oldSize;
    // A growing save writes past the old end before it sets the new length; a shrinking one
    // only sets the new length, last.
    if (grows ? presentSize < oldSize || presentSize > newSize
              : presentSize != oldSize && presentSize != newSize)
        return false;
    std::uint64_t end = 0; // where the previous range ends, in the new file and the old
    bool cutSeen = false;
    for (const Range& range : ranges) {
        const std::uint64_t oldLength = range.oldBytes.size();
        if (cutSeen || range.offset < end) return false;
        if (range.newLength == 0) {
            // The bytes a shrinking save cut off: all of them, from the new end to the old.
            if (grows || range.offset != newSize || oldLength != oldSize - newSize) return false;
            cutSeen = true;
            continue;
        }
        if (range.newLength > newSize || range.offset > newSize - range.newLength) return false;
        const std::uint64_t underneath =
            range.offset < oldSize ? std::min(range.newLength, oldSize - range.offset) : 0;
        if (oldLength != underneath) return false;
        end = range.offset + range.newLength;
    }
    return grows || cutSeen;
}

std::filesystem::path journalPathFor(const std::filesystem::path& file) {
    std::filesystem::path real = file;
    struct stat link {};
    if (::lstat(file.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        std::error_code broken;
        if (const auto target = std::filesystem::canonical(file, broken); !broken) real = target;
    }
    real = std::filesystem::absolute(real);
    const std::string name = real.filename().string();
    return real.parent_path() / ("." + name + ".tagging-journal");
}

void writeJournal(const std::filesystem::path& path, const Journal& journal) {
    const std::string inFolder = "a temporary file in " + path.parent_path().string();
    // Exclusive, so a link planted under the name is never followed; a journal still there was
    // settled by the recovery this save ran first, and only its removal failed.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST && ::unlink(path.c_str()) == 0)
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throwErrno("Could not create " + inFolder);
    const FileDescriptor file(fd);
    try {
        // Exactly 0600 whatever the umask: a recovery trusts no journal with another mode.
        if (::fchmod(fd, 0600) != 0) throwErrno("Could not create " + inFolder);
        std::uint64_t written = 0;
        encodeJournal(journal, [&](ByteView bytes) {
            if (!writeAllAt(fd, bytes, written)) throwErrno("Could not write " + inFolder);
            written += bytes.size();
        });
        if (::fsync(fd) != 0) throwErrno("Could not write " + inFolder);
        flushFolder(path.parent_path());
    } catch (...) {
        ::unlink(path.c_str());
        throw;
    }
}

void putOldBytesBack(int fd, const Journal& journal, const std::filesystem::path& file) {
    for (const Journal::Range& range : journal.ranges)
        writeBack(fd, range.oldBytes, range.offset, file);
    if (::ftruncate(fd, static_cast<off_t>(journal.oldSize)) != 0 || ::fsync(fd) != 0)
        undoFailed(file);
}

std::string recoveryNote(Recovery recovery, const std::filesystem::path& file) {
    switch (recovery) {
    case Recovery::undone:
        return "an interrupted save was undone; the file is as it was before that save.";
    case Recovery::finished:
        return "an interrupted save had already finished; the file holds that save's changes.";
    case Recovery::discarded:
        return "the journal of an interrupted save was broken and has been removed; nothing was "
               "undone.";
    case Recovery::ignored:
        return "A file named " + journalPathFor(file).filename().string() + " beside " +
               file.filename().string() + " is not Vellumark's journal and was ignored.";
    }
    return {};
}

std::optional<Recovery> settleInterruptedSave(const std::filesystem::path& file,
                                              const RecoveryNote& noteRecovery,
                                              TellIgnored tellIgnored, const LockWait& wait) {
    const std::optional<Recovery> recovered = recoverInterruptedSave(file, wait);
    if (recovered && noteRecovery &&
        (*recovered != Recovery::ignored || tellIgnored == TellIgnored::yes))
        noteRecovery(recoveryNote(*recovered, file));
    return recovered;
}

std::optional<Recovery> recoverInterruptedSave(const std::filesystem::path& file,
                                               const LockWait& wait) {
    const std::filesystem::path journalPath = journalPathFor(file);
    struct stat journalStatus {};
    if (::lstat(journalPath.c_str(), &journalStatus) != 0) return std::nullopt;

    int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    const int writeRefused = fd < 0 ? errno : 0;
    if (writeRefused == EACCES || writeRefused == EROFS || writeRefused == EPERM)
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    const FileDescriptor target(fd);
    // A file that cannot be opened at all fails its read with its own error.
    if (target.get() < 0) return std::nullopt;
    // A save running in another process finishes first and removes its own journal.
    lockForSaving(target.get(), file, wait);
    const std::optional<FileDescriptor> journalFile = openJournal(journalPath);
    if (!journalFile) return std::nullopt;

    struct stat now {};
    if (::fstat(target.get(), &now) != 0) throwErrno("Could not inspect " + file.string());
    if (journalFile->get() < 0 || ::fstat(journalFile->get(), &journalStatus) != 0 ||
        !provablyOurs(journalStatus, now))
        return Recovery::ignored;

    const Bytes bytes = readToEnd(journalFile->get(), "Could not read " + journalPath.string(),
                                  static_cast<std::size_t>(journalStatus.st_size),
                                  static_cast<std::size_t>(journalStatus.st_size));
    const std::optional<Journal> journal = Journal::decode(bytes);
    const auto presentSize = static_cast<std::uint64_t>(now.st_size);
    std::optional<Recovery> outcome = Recovery::undone;
    // Device numbers may change across a restart; the journal's place already fixes the disk.
    if (journal && journal->inode != static_cast<std::uint64_t>(now.st_ino))
        outcome = std::nullopt;
    else if (!journal || !journal->fitsFileOf(presentSize))
        outcome = Recovery::discarded;
    else if (holdsNewBytes(target.get(), *journal))
        outcome = Recovery::finished;
    else {
        if (writeRefused != 0) undoFailed(writeRefused, file);
        putOldBytesBack(target.get(), *journal, file);
    }
    // Should the removal fail, the next open settles the same journal again, to the same end.
    ::unlink(journalPath.c_str());
    return outcome;
}

} // namespace vellumark
