#pragma once

#include <cstddef>
#include <functional>

namespace vellumark::cli {

// Calls `job(i)` once for every i in [0, count), spread over at most `workers` threads (the
// calling one among them; 0 means one per processor core), and returns when all are done.
// Jobs run in no particular order and must not throw.
void forEachIndex(std::size_t count, const std::function<void(std::size_t)>& job,
                  std::size_t workers = 0);

} // namespace vellumark::cli
