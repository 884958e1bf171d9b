/*
 * Builds a new file's layout as a list of pieces and then either joins them in memory or streams
 * them to a descriptor. Ranges are merged and split as they are added, so the list stays short and
 * in output order. Writing relies on the target's own file position, which both plain writes and
 * kernel copies move forward, so pieces must go out one after another. The original is read at
 * explicit offsets and its position plays no part.
 */
#include "io/file_pieces.h"

#include "io/errno_error.h"
#include "io/fault_point.h"
#include "records/vellumark_error.h"

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace vellumark {

void FilePieces::add(Bytes bytes) {
    if (!bytes.empty()) pieces.emplace_back(std::move(bytes));
}

// Adding 0+10 and then 10+5 leaves the single range 0+15. Only the last piece is looked at, so
// bytes added in between keep two ranges apart.
void FilePieces::addRange(std::uint64_t offset, std::uint64_t length) {
    if (length == 0) return;
    if (!pieces.empty())
        if (auto* last = std::get_if<Range>(&pieces.back());
            last && last->offset + last->length == offset) {
            last->length += length;
            return;
        }
    pieces.emplace_back(Range{offset, length});
}

// With offset 100, length 100 and a 4-byte patch at 120, this adds the range 100+20, the 4 new
// bytes and the range 124+76. The total length stays 100, because a patch replaces exactly as many
// bytes as it holds.
void FilePieces::addRange(std::uint64_t offset, std::uint64_t length,
                          std::span<const Patch> patches) {
    const std::uint64_t end = offset + length;
    // The binary search needs the patches in file order. A patch that starts before the range is
    // passed over, even if it reaches into it.
    auto patch = std::lower_bound(patches.begin(), patches.end(), offset,
                                  [](const Patch& p, std::uint64_t at) { return p.offset < at; });
    // Stopping at the first patch that runs past the end loses nothing: the patches are sorted and
    // do not overlap, so later ones end further out still.
    for (; patch != patches.end() && patch->offset + patch->bytes.size() <= end; ++patch) {
        addRange(offset, patch->offset - offset);
        add(patch->bytes);
        offset = patch->offset + patch->bytes.size();
    }
    addRange(offset, end - offset);
}

std::uint64_t FilePieces::size() const {
    std::uint64_t total = 0;
    for (const Piece& piece : pieces) {
        if (const auto* bytes = std::get_if<Bytes>(&piece))
            total += bytes->size();
        else
            total += std::get<Range>(piece).length;
    }
    return total;
}

Bytes FilePieces::flatten(ByteView original) const {
    Bytes out;
    out.reserve(size());
    for (const Piece& piece : pieces) {
        if (const auto* bytes = std::get_if<Bytes>(&piece)) {
            append(out, *bytes);
            continue;
        }
        const Range& range = std::get<Range>(piece);
        // Checked before subspan, which does no bounds check of its own.
        if (!fits(original, range.offset, range.length))
            throw std::out_of_range("a piece lies outside the original file");
        append(out, original.subspan(range.offset, range.length));
    }
    return out;
}

namespace {

void writeAll(int fd, const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, data, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            throwErrno("write");
        }
        // A write may take fewer bytes than offered; the rest goes out on the next turn.
        data += written;
        count -= static_cast<std::size_t>(written);
    }
}

[[noreturn]] void originalTooShort() {
    throw VellumarkError(
        "The file changed on disk since it was opened. Open it again before saving.");
}

// Bounded so a huge range never needs more than this much memory.
constexpr std::size_t chunkSize = 1 << 20;

void copyInChunks(int fd, int originalFd, std::uint64_t offset, std::uint64_t length) {
    std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(length, chunkSize));
    while (length > 0) {
        const std::size_t want = std::min<std::uint64_t>(length, buffer.size());
        const ssize_t got = ::pread(originalFd, buffer.data(), want, static_cast<off_t>(offset));
        if (got < 0) {
            if (errno == EINTR) continue;
            throwErrno("read");
        }
        // Zero bytes from pread means the end of the file, although the range promised more.
        if (got == 0) originalTooShort();
        writeAll(fd, buffer.data(), static_cast<std::size_t>(got));
        offset += static_cast<std::uint64_t>(got);
        length -= static_cast<std::uint64_t>(got);
    }
}

// How much of a range is copied between two progress reports.
constexpr std::uint64_t progressStep = 16 << 20;

// Errors meaning "these two files cannot be copied between kernel-side"; anything else is real.
bool kernelCopyUnsupported(int error) {
    // A real fault that shares one of these codes is not hidden: the plain reads and writes tried
    // next run into it again and throw.
    return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP ||
           error == EBADF || error == EPERM;
}

void copyRange(int fd, int originalFd, std::uint64_t offset, std::uint64_t length) {
    while (length > 0) {
        // Passing an offset for the source leaves its descriptor's position alone, while the null
        // for the target makes the kernel advance that one, just as write does.
        loff_t from = static_cast<loff_t>(offset);
        const std::size_t want = std::min<std::uint64_t>(length, std::uint64_t{1} << 30);
        const ssize_t copied = ::copy_file_range(originalFd, &from, fd, nullptr, want, 0);
        if (copied < 0) {
            if (errno == EINTR) continue;
            // Offset and length already count what the kernel has copied, so the chunks carry on
            // from there, also in the middle of a range.
            if (kernelCopyUnsupported(errno)) return copyInChunks(fd, originalFd, offset, length);
            throwErrno("copy_file_range");
        }
        // Some file systems report 0 rather than an error; plain reads tell a short file apart.
        if (copied == 0) return copyInChunks(fd, originalFd, offset, length);
        offset += static_cast<std::uint64_t>(copied);
        length -= static_cast<std::uint64_t>(copied);
    }
}

} // namespace

void writePieces(int fd, const FilePieces& pieces, int originalFd, const SaveProgress& progress) {
    const std::uint64_t total = pieces.size();
    std::uint64_t written = 0;
    const auto report = [&](std::uint64_t more) {
        written += more;
        // Stopping by exception leaves the bytes written so far in the target. The question is
        // also asked after the last piece, so a refusal there still throws.
        if (progress && !progress(written, total)) throw SaveCancelled();
    };
    for (const FilePieces::Piece& piece : pieces.pieces) {
        if (const auto* bytes = std::get_if<Bytes>(&piece)) {
            writeAll(fd, bytes->data(), bytes->size());
            report(bytes->size());
        } else {
            // With someone watching, big ranges go in steps so progress moves and can stop.
            auto [offset, length] = std::get<FilePieces::Range>(piece);
            // A range of 40 MiB is reported as 16, 16 and 8 MiB. Without a listener the step is
            // the whole length and the loop runs once.
            const std::uint64_t step = progress ? progressStep : length;
            while (length > 0) {
                const std::uint64_t now = std::min(length, step);
                copyRange(fd, originalFd, offset, now);
                offset += now;
                length -= now;
                report(now);
            }
        }
        faultPoint("piece-written");
    }
}

} // namespace vellumark
