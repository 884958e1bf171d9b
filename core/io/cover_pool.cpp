/*
 * Looks for a live cover of equal size, then equal bytes, and otherwise copies the bytes and
 * remembers the copy weakly.
 */
#include "io/cover_pool.h"

#include "io/file_bytes.h"

#include <algorithm>

namespace vellumark {

SharedBytes CoverPool::share(ByteView bytes) {
    // Strong references taken under the lock, so a cover whose last record goes away meanwhile
    // stays readable during the comparison.
    std::vector<SharedBytes> sameSize;
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(held_, [](const Held& held) { return held.owner.expired(); });
        for (const Held& held : held_)
            if (held.bytes.size() == bytes.size())
                if (auto owner = held.owner.lock())
                    sameSize.emplace_back(std::move(owner), held.bytes);
    }
    // Compared outside the lock so that readers on other threads do not wait.
    for (const SharedBytes& candidate : sameSize)
        if (candidate == bytes) return candidate;

    SharedBytes copy = copyOf(bytes);
    const std::lock_guard lock(mutex_);
    held_.push_back({copy.owner(), copy});
    return copy;
}

} // namespace vellumark
