#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vellumark {

// Memory for reading files into, reused across reads. A buffer goes back to a pool shared by
// all threads when its last holder lets go, so reading a thousand files touches the same few
// pages over and over instead of faulting fresh ones in for each file and handing them back.
namespace ReadBuffers {

// At least `size` bytes, uninitialised. Holders share it; the last one returns it.
std::shared_ptr<std::uint8_t[]> take(std::size_t size);

} // namespace ReadBuffers

} // namespace vellumark
