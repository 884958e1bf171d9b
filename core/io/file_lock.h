#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace vellumark {

// How long taking a file's lock waits for another program, and who hears that it waits.
struct LockWait {
    static constexpr std::chrono::milliseconds defaultLimit{30'000};

    std::chrono::milliseconds limit = limitFromEnvironment();
    // Told once, when the lock has been held by someone else for a second, the sentence
    // "Waiting for another program to finish with <file>…".
    std::function<void(const std::string& sentence)> noteWaiting;
    // Asked while waiting; false gives up at once with SaveCancelled.
    std::function<bool()> stillWanted;

    // The limit from VELLUMARK_LOCK_TIMEOUT (seconds) when it is set to a number, else the
    // default.
    static std::chrono::milliseconds limitFromEnvironment();
};

// Takes the lock that keeps saves and recoveries of one file apart, in this process and others
// (an advisory lock on the open file, released when the descriptor is closed or the process
// dies). Gives up after the wait's limit with a VellumarkError naming the file.
void lockForSaving(int fd, const std::filesystem::path& file, const LockWait& wait = {});

} // namespace vellumark
