#include "cover_digests.h"

#include "io/file_bytes.h"
#include "sha256.h"

namespace vellumark::cli {

std::string CoverDigests::digest(const Artwork& cover) {
    std::vector<Known> candidates;
    {
        const std::lock_guard lock(mutex_);
        for (const Known& known : known_)
            if (known.cover.bytes().size() == cover.bytes().size()) candidates.push_back(known);
    }
    // A cover in a tag of megabytes lies in a mapping of its file: its pages are mapped in one
    // go before being read whole. Compared outside the lock so the workers do not wait on
    // each other.
    prefetchPages(cover.bytes());
    for (const Known& known : candidates)
        if (known.cover == cover) return known.digest;

    std::string digest = sha256Hex(cover.bytes());
    const std::lock_guard lock(mutex_);
    if (known_.size() < capacity) known_.push_back({cover, digest});
    return digest;
}

} // namespace vellumark::cli
