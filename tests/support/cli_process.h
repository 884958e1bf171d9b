#pragma once

// Starts the built vellumark-cli without waiting for it, so a test can kill it part-way, let it
// stop itself at a named step (VELLUMARK_TEST_FAULT) or give it resource limits.

#include "cli_runner.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vellumark::test {

struct CliEnd {
    int exitCode = -1; // when it exited
    int signal = 0;    // when a signal ended it
    std::string err;   // standard error
};

class CliProcess {
public:
    // `prepare` runs in the child just before the CLI replaces it (set limits, environment).
    CliProcess(
        const std::vector<std::string>& args, const std::filesystem::path& cwd,
        const std::filesystem::path& errPath, const std::function<void()>& prepare = [] {})
        : errPath_(errPath) {
        std::vector<std::string> argv = {VELLUMARK_CLI};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        for (std::string& arg : argv) pointers.push_back(arg.data());
        pointers.push_back(nullptr);

        pid_ = ::fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            const int out = ::open("/dev/null", O_WRONLY);
            const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
                ::chdir(cwd.c_str()) != 0)
                ::_exit(127);
            prepare();
            ::execv(pointers[0], pointers.data());
            ::_exit(127);
        }
    }
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;
    ~CliProcess() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // Whether it has ended; reaps it when it has.
    bool ended() {
        if (!ended_) collect(WNOHANG);
        return ended_;
    }

    void kill() {
        if (!ended_) ::kill(pid_, SIGKILL);
    }

    CliEnd wait() {
        if (!ended_) collect(0);
        end_.err = slurp(errPath_);
        return end_;
    }

private:
    void collect(int options) {
        int status = 0;
        if (::waitpid(pid_, &status, options) != pid_) return;
        ended_ = true;
        if (WIFEXITED(status)) end_.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) end_.signal = WTERMSIG(status);
    }

    std::filesystem::path errPath_;
    pid_t pid_ = -1;
    bool ended_ = false;
    CliEnd end_;
};

// Runs the CLI to its end with `prepare` applied to the child.
inline CliEnd runCliPrepared(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                             const std::filesystem::path& errPath,
                             const std::function<void()>& prepare) {
    CliProcess process(args, cwd, errPath, prepare);
    return process.wait();
}

} // namespace vellumark::test
