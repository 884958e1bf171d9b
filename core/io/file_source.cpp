#include "io/file_source.h"

#include "io/read_buffers.h"

#include <algorithm>
#include <iterator>
#include <unistd.h>

namespace vellumark {

namespace {

// A read asks for at least this much, so the small reads of a walk over headers and of
// neighbouring chapter titles are served by one call. Only the first few small reads do: a
// broken chapter table can point at thousands of scattered bytes, and each read further
// ahead would cost this much memory.
constexpr std::uint64_t readAhead = 64 * 1024;
constexpr int readsAhead = 16;
// Larger parts are mapped, not read, so only the pages a reader touches cost anything: most of
// a long book's movie atom of megabytes is sample tables the reader never looks at, and a
// broken file may claim a movie atom of gigabytes. Below this a part is mostly tag: text and a
// cover, all of which the reader touches, and reading is cheaper than mapping. A mapped part is
// never shared: what a reader keeps of it is copied while the source can still tell whether
// the file was cut short under it.
constexpr std::uint64_t mapAbove = std::uint64_t{1} << 20;

} // namespace

FileSource::FileSource(const std::filesystem::path& path, bool sharing, std::size_t readLimit)
    : path_(path), file_(-1), sharing_(sharing) {
    struct stat status {};
    file_ = openForReading(path, status);
    stamp_ = FileStamp::of(status);
    if (S_ISREG(status.st_mode) && status.st_size > 0) {
        size_ = static_cast<std::uint64_t>(status.st_size);
        return;
    }
    auto whole = std::make_shared<const Bytes>(readToEnd(file_.get(), path.string(), 0, readLimit));
    size_ = whole->size();
    pieces_.push_back({0, *whole, whole});
}

Piece FileSource::read(std::uint64_t offset, std::uint64_t length) {
    const std::uint64_t from = offset < size_ ? offset : size_;
    const std::uint64_t count = length < size_ - from ? length : size_ - from;
    if (count == 0) return {};
    const auto inside = [&](const Held& held) {
        return from >= held.offset && from + count <= held.offset + held.bytes.size();
    };
    auto found = std::find_if(pieces_.begin(), pieces_.end(), inside);
    if (found == pieces_.end()) {
        pieces_.push_back(fetch(from, count));
        found = std::prev(pieces_.end());
        // A file that shrank since it was opened gives fewer bytes than asked.
        if (!inside(*found)) {
            shrank_ = true;
            return {found->bytes, nullptr};
        }
    }
    const auto start = static_cast<std::size_t>(from - found->offset);
    const bool shared = sharing_ && !isMapped(*found);
    return {found->bytes.subspan(start, static_cast<std::size_t>(count)),
            shared ? found->owner : nullptr};
}

bool FileSource::changedWhileRead() const {
    return shrank_ || std::any_of(mappings_.begin(), mappings_.end(),
                                  [](const GuardedMapping* mapping) { return mapping->damaged(); });
}

bool FileSource::isMapped(const Held& held) const {
    return std::any_of(mappings_.begin(), mappings_.end(), [&](const GuardedMapping* mapping) {
        return mapping->bytes().data() == held.bytes.data();
    });
}

FileSource::Held FileSource::fetch(std::uint64_t offset, std::uint64_t length) {
    if (length < readAhead && readsAhead_ == readsAhead) {
        auto exact = std::make_shared<Bytes>(static_cast<std::size_t>(length));
        exact->resize(readAllAt(file_.get(), *exact, offset, path_));
        return {offset, *exact, std::move(exact)};
    }
    if (length < readAhead) ++readsAhead_;
    const std::uint64_t wanted = std::min(std::max(length, readAhead), size_ - offset);
    if (wanted > mapAbove) {
        // What cannot be mapped is read like smaller parts.
        if (std::shared_ptr<const GuardedMapping> mapping =
                GuardedMapping::map(file_.get(), offset, static_cast<std::size_t>(wanted))) {
            mappings_.push_back(mapping.get());
            const ByteView bytes = mapping->bytes();
            return {offset, bytes, std::move(mapping)};
        }
    }
    std::shared_ptr<std::uint8_t[]> buffer = ReadBuffers::take(static_cast<std::size_t>(wanted));
    const std::size_t got =
        readAllAt(file_.get(), {buffer.get(), static_cast<std::size_t>(wanted)}, offset, path_);
    const ByteView bytes(buffer.get(), got);
    return {offset, bytes, std::move(buffer)};
}

} // namespace vellumark
