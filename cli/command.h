#pragma once

#include <functional>

namespace CLI {
class App;
}

namespace vellumark::cli {

// Exit statuses shared by every subcommand.
constexpr int exitSuccess = 0;
constexpr int exitFailure = 1; // at least one file could not be handled
constexpr int exitUsage = 2;   // the command line itself is wrong

// A subcommand registered on the application: `run` is called after parsing when `app`
// was the one chosen, and returns the exit status.
struct Command {
    CLI::App* app = nullptr;
    std::function<int()> run;
};

} // namespace vellumark::cli
