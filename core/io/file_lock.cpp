/*
 * Polls for an exclusive flock without blocking, so that a wait can be limited, called off and
 * announced. After each failed try the limit is checked first, then the caller's wish to go on,
 * then whether the notice is due.
 */
#include "io/file_lock.h"

#include "io/errno_error.h"
#include "records/vellumark_error.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <sys/file.h>
#include <thread>

namespace vellumark {

namespace {

using namespace std::chrono_literals;

constexpr auto tellAfter = 1s;
constexpr auto pollEvery = 20ms;

} // namespace

std::chrono::milliseconds LockWait::limitFromEnvironment() {
    const char* text = std::getenv("VELLUMARK_LOCK_TIMEOUT");
    double seconds = 0;
    if (!text || !*text) return defaultLimit;
    const auto [end, error] = std::from_chars(text, text + std::strlen(text), seconds);
    // Trailing text rejects the whole value: "5s" stops at the "s" and gives the default, while
    // "0.5" gives 500 ms.
    if (error != std::errc() || *end != '\0' || seconds < 0 || seconds > 1e6) return defaultLimit;
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
}

void lockForSaving(int fd, const std::filesystem::path& file, const LockWait& wait) {
    // flock has no time limit of its own: try, and try again a little later.
    const auto start = std::chrono::steady_clock::now();
    bool told = false;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) throwErrno("Could not lock " + file.string());
        const auto waited = std::chrono::steady_clock::now() - start;
        // Checked only after a failed try, so a limit of zero still takes a lock that is free.
        if (waited >= wait.limit)
            throw VellumarkError("Another program kept " + file.filename().string() +
                                 " busy for too long; try again when it has finished.");
        if (wait.stillWanted && !wait.stillWanted()) throw SaveCancelled();
        if (!told && waited >= tellAfter) {
            told = true;
            if (wait.noteWaiting)
                wait.noteWaiting("Waiting for another program to finish with " +
                                 file.filename().string() + "…");
        }
        // The pause is not shortened near the limit, so a wait can overrun it by about one pause.
        std::this_thread::sleep_for(pollEvery);
    }
}

} // namespace vellumark
