#include "io/file_bytes.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace vellumark {

namespace {

// Below this a copy touches a handful of pages, and the call would cost more than it saves.
constexpr std::size_t bulkCopy = 64 * 1024;

#if defined(MADV_POPULATE_READ) && defined(MADV_POPULATE_WRITE)
void populate(const void* start, std::size_t size, int advice) {
    static const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t page = first & ~(pageSize - 1);
    // Only a hint: on failure the pages are faulted in as they are touched.
    ::madvise(reinterpret_cast<void*>(page), first + size - page, advice);
}
#endif

} // namespace

SharedBytes shareOrCopy(const std::shared_ptr<const void>& owner, ByteView whole, ByteView part) {
    if (owner && liesWithin(part, whole)) return {owner, part};
    return copyOf(part);
}

SharedBytes copyOf(ByteView bytes) {
#if defined(MADV_POPULATE_READ) && defined(MADV_POPULATE_WRITE)
    if (bytes.size() >= bulkCopy) {
        // Left uninitialised: every byte is written by the copy.
        std::shared_ptr<std::uint8_t[]> buffer(new std::uint8_t[bytes.size()]);
        populate(bytes.data(), bytes.size(), MADV_POPULATE_READ);
        populate(buffer.get(), bytes.size(), MADV_POPULATE_WRITE);
        std::memcpy(buffer.get(), bytes.data(), bytes.size());
        const ByteView copy(buffer.get(), bytes.size());
        return {std::move(buffer), copy};
    }
#endif
    return Bytes(bytes.begin(), bytes.end());
}

void reserveInBulk(Bytes& bytes, std::size_t capacity) {
    bytes.reserve(capacity);
    if (bytes.capacity() >= bulkCopy) prefetchPagesForWriting({bytes.data(), bytes.capacity()});
}

void prefetchPages(ByteView bytes) {
#if defined(MADV_POPULATE_READ) && defined(MADV_POPULATE_WRITE)
    if (!bytes.empty()) populate(bytes.data(), bytes.size(), MADV_POPULATE_READ);
#else
    (void)bytes;
#endif
}

void prefetchPagesForWriting(std::span<std::uint8_t> bytes) {
#if defined(MADV_POPULATE_READ) && defined(MADV_POPULATE_WRITE)
    if (!bytes.empty()) populate(bytes.data(), bytes.size(), MADV_POPULATE_WRITE);
#else
    (void)bytes;
#endif
}

} // namespace vellumark
