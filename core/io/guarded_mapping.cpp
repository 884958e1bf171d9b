/*
 * Maps parts of files and keeps a table of their address ranges, which a SIGBUS handler searches
 * when a page can no longer be read. A fault inside a listed range is answered with zero pages and
 * a mark on its slot; any other goes to the handler that was there before. The table is fixed in
 * size and made of atomics because the handler can interrupt a thread at any point.
 */
#include "io/guarded_mapping.h"

#include <array>
#include <atomic>
#include <csignal>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace vellumark {

namespace {

// The mappings alive now, where the signal handler can find them without taking a lock.
struct Slot {
    std::atomic<bool> taken{false};
    // Zero means the handler skips this slot, whatever the other fields hold.
    std::atomic<std::uintptr_t> start{0};
    std::atomic<std::uintptr_t> end{0};
    std::atomic<bool> damaged{false};
};

constexpr std::size_t slotCount = 256;
std::array<Slot, slotCount> slots;
// Set before the handler is installed, which divides by it.
std::uintptr_t pageSize = 0;
struct sigaction previousHandler {};

void passOn(int signal, siginfo_t* info, void* context) {
    if ((previousHandler.sa_flags & SA_SIGINFO) != 0 && previousHandler.sa_sigaction) {
        previousHandler.sa_sigaction(signal, info, context);
    } else if (previousHandler.sa_handler != SIG_DFL && previousHandler.sa_handler != SIG_IGN) {
        previousHandler.sa_handler(signal);
    } else {
        // Returning re-runs the access, which now ends the process as it always would have.
        ::signal(signal, SIG_DFL);
    }
}

void onBusError(int signal, siginfo_t* info, void* context) {
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (Slot& slot : slots) {
        const std::uintptr_t start = slot.start.load(std::memory_order_acquire);
        const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
        if (start == 0 || address < start || address >= end) continue;
        // The file ends before this page, so every page after it is gone too: zeros from here.
        const std::uintptr_t page = address - address % pageSize;
        // MAP_FIXED swaps the pages in place, so the interrupted read finds zeros when it runs
        // again. With 4096-byte pages, a fault at 0x12345 in a mapping ending at 0x15000 replaces
        // 0x3000 bytes from 0x12000.
        if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
            break;
        slot.damaged.store(true, std::memory_order_release);
        return;
    }
    passOn(signal, info, context);
}

void installHandler() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        struct sigaction action {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &previousHandler);
    });
}

// A free slot, or slotCount when all are taken.
std::size_t takeSlot() {
    for (std::size_t i = 0; i < slotCount; ++i) {
        bool free = false;
        if (slots[i].taken.compare_exchange_strong(free, true, std::memory_order_acq_rel)) return i;
    }
    return slotCount;
}

} // namespace

std::unique_ptr<GuardedMapping> GuardedMapping::map(int fd, std::uint64_t offset,
                                                    std::size_t length) {
    installHandler();
    // mmap takes only page-aligned offsets. For offset 10000 and length 5000 with 4096-byte pages,
    // the mapping starts at 8192, spans 6808 bytes, and the caller's view begins 1808 bytes in.
    const std::uint64_t page = offset - offset % pageSize;
    const auto mapped = static_cast<std::size_t>(offset - page + length);
    const std::size_t slot = takeSlot();
    if (slot == slotCount) return nullptr;
    void* start = ::mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(page));
    if (start == MAP_FAILED) {
        slots[slot].taken.store(false, std::memory_order_release);
        return nullptr;
    }
    const auto first = reinterpret_cast<std::uintptr_t>(start);
    // A reused slot may still carry the mark of its previous mapping.
    slots[slot].damaged.store(false, std::memory_order_relaxed);
    slots[slot].end.store(first + mapped, std::memory_order_release);
    // Stored last: a handler that sees this start also sees the end that belongs to it.
    slots[slot].start.store(first, std::memory_order_release);
    const ByteView bytes(static_cast<const std::uint8_t*>(start) + (offset - page), length);
    return std::unique_ptr<GuardedMapping>(new GuardedMapping(start, mapped, slot, bytes));
}

GuardedMapping::~GuardedMapping() {
    // The range leaves the table before the memory is unmapped, or the handler could put zero
    // pages over addresses already given to something else. The slot is freed last, so no new
    // mapping can claim it while it is being cleared.
    slots[slot_].start.store(0, std::memory_order_release);
    slots[slot_].end.store(0, std::memory_order_release);
    ::munmap(start_, length_);
    slots[slot_].taken.store(false, std::memory_order_release);
}

// Covers only pages touched so far, so it is worth asking after the bytes have been read.
bool GuardedMapping::damaged() const {
    return slots[slot_].damaged.load(std::memory_order_acquire);
}

} // namespace vellumark
