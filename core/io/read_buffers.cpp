#include "io/read_buffers.h"

#include "io/file_bytes.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace vellumark::ReadBuffers {

namespace {

// Enough for the tags of a few files per thread in flight. Nothing beyond `largest` stays
// once let go: the readers map parts that large instead.
constexpr std::size_t kept = 16;
constexpr std::size_t largest = std::size_t{2} << 20;
constexpr std::size_t smallest = std::size_t{64} << 10;

struct Buffer {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
};

class Pool {
public:
    std::shared_ptr<std::uint8_t[]> take(std::size_t size) {
        Buffer buffer = reuse(size);
        if (!buffer.bytes) buffer = fresh(size);
        std::uint8_t* bytes = buffer.bytes.release();
        const std::size_t capacity = buffer.capacity;
        return std::shared_ptr<std::uint8_t[]>(bytes, [this, capacity](std::uint8_t* held) {
            giveBack(Buffer{std::unique_ptr<std::uint8_t[]>(held), capacity});
        });
    }

private:
    // The smallest free buffer that holds `size` bytes.
    Buffer reuse(std::size_t size) {
        const std::lock_guard lock(mutex_);
        auto best = free_.end();
        for (auto it = free_.begin(); it != free_.end(); ++it)
            if (it->capacity >= size && (best == free_.end() || it->capacity < best->capacity))
                best = it;
        if (best == free_.end()) return {};
        Buffer found = std::move(*best);
        free_.erase(best);
        return found;
    }

    // Sizes go up in powers of two, so the tags of one show, which differ by a few bytes, fit
    // the same buffers.
    static Buffer fresh(std::size_t size) {
        std::size_t capacity = smallest;
        while (capacity < size && capacity <= largest) capacity *= 2;
        if (capacity < size) capacity = size;
        Buffer buffer{std::unique_ptr<std::uint8_t[]>(new std::uint8_t[capacity]), capacity};
        prefetchPagesForWriting({buffer.bytes.get(), capacity});
        return buffer;
    }

    void giveBack(Buffer buffer) {
        if (buffer.capacity > largest) return;
        const std::lock_guard lock(mutex_);
        free_.push_back(std::move(buffer));
        if (free_.size() > kept) {
            // The smallest buffer is the least useful one to keep.
            const auto smallestHeld =
                std::min_element(free_.begin(), free_.end(), [](const Buffer& a, const Buffer& b) {
                    return a.capacity < b.capacity;
                });
            free_.erase(smallestHeld);
        }
    }

    std::mutex mutex_;
    std::vector<Buffer> free_;
};

// Never destroyed: a buffer may be let go after static destructors have run.
Pool& pool() {
    static Pool* const shared = new Pool;
    return *shared;
}

} // namespace

std::shared_ptr<std::uint8_t[]> take(std::size_t size) {
    return pool().take(size);
}

} // namespace vellumark::ReadBuffers
