#pragma once

// Running part of a test as another user, to try what a neighbour in a shared folder can do.

#include <functional>
#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vellumark::test {

// The user "nobody": exists on every Debian system and owns nothing of ours.
constexpr uid_t otherUser = 65534;

// Runs `work` in a child process as `uid` (which only root can become); its exit code, or -1
// when the child was stopped by a signal.
inline int runAs(uid_t uid, const std::function<int()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(126);
        ::_exit(work());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace vellumark::test
