/*
 * Spreads indices over threads through one atomic counter, from which each worker takes its next
 * index.
 */
#include "worker_pool.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace vellumark::cli {

void forEachIndex(std::size_t count, const std::function<void(std::size_t)>& job,
                  std::size_t workers) {
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    workers = std::min(workers, count);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) job(i);
    };
    std::vector<std::jthread> helpers;
    // Starts at 1 because the caller works too. Leaving the function joins the helpers before the
    // counter they use is destroyed.
    for (std::size_t i = 1; i < workers; ++i) helpers.emplace_back(work);
    work();
}

} // namespace vellumark::cli
