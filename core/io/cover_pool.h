#pragma once

#include "base/shared_bytes.h"

#include <memory>
#include <mutex>
#include <vector>

namespace vellumark {

// The covers that records hold, so a read whose cover has the same bytes shares that one
// instead of holding a copy of its own: a back catalogue carries the show's cover in every
// episode. The pool keeps no cover alive itself. Safe to use from several threads.
class CoverPool {
public:
    // The bytes of a cover held already with the same bytes, else a copy of `bytes` that later
    // reads can share.
    SharedBytes share(ByteView bytes);

private:
    struct Held {
        std::weak_ptr<const void> owner;
        ByteView bytes;
    };

    std::mutex mutex_;
    std::vector<Held> held_;
};

} // namespace vellumark
