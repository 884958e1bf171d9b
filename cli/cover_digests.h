#pragma once

#include "records/artwork.h"

#include <mutex>
#include <string>
#include <vector>

namespace vellumark::cli {

// SHA-256 digests of covers, each distinct image hashed once. A back catalogue carries the
// show's cover in every episode, and comparing the bytes with a cover already hashed costs a
// fraction of hashing them again. Safe to use from several threads.
class CoverDigests {
public:
    // The digest of the cover's bytes as 64 lower-case hex digits.
    std::string digest(const Artwork& cover);

private:
    struct Known {
        Artwork cover;
        std::string digest;
    };
    // Enough for the few images a batch repeats; beyond it covers are simply hashed.
    static constexpr std::size_t capacity = 16;

    std::mutex mutex_;
    std::vector<Known> known_;
};

} // namespace vellumark::cli
