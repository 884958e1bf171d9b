#pragma once

#include "base/shared_bytes.h"

#include <memory>

namespace vellumark {

// The parts of a file's bytes that a record keeps (covers, frames).

// `part` of `whole` kept alive by `owner`, without a copy; a copy of `part` when there is no
// owner or `part` lies outside `whole`.
SharedBytes shareOrCopy(const std::shared_ptr<const void>& owner, ByteView whole, ByteView part);

// A copy of `bytes`. A large copy (a cover) maps the pages it reads and the pages it writes in
// one call each, instead of a page fault every few pages, which costs more than the copying.
SharedBytes copyOf(ByteView bytes);

// Reserves room for `capacity` bytes and maps its pages in one call, for a large buffer that
// is about to be filled.
void reserveInBulk(Bytes& bytes, std::size_t capacity);

// Maps the pages holding `bytes` in one call before a reader walks all of them. Harmless for
// memory that is already there and on kernels that cannot do it.
void prefetchPages(ByteView bytes);
// The same for memory that is about to be written whole (a fresh buffer).
void prefetchPagesForWriting(std::span<std::uint8_t> bytes);

} // namespace vellumark
