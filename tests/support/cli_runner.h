#pragma once

// Runs the built vellumark-cli in a child process and captures what it prints.

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vellumark::test {

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the CLI with `args` in the folder `cwd`, its standard input read from `inPath` (a file,
// or a device such as /dev/zero).
inline CliResult runCliReading(const std::vector<std::string>& args,
                               const std::filesystem::path& cwd,
                               const std::filesystem::path& inPath) {
    namespace fs = std::filesystem;
    const fs::path scratch =
        fs::temp_directory_path() / ("vellumark-cli-test-" + std::to_string(::getpid()));
    fs::create_directories(scratch);
    const fs::path outPath = scratch / "out", errPath = scratch / "err";

    std::vector<std::string> argv = {VELLUMARK_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        const int in = ::open(inPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0 || ::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    CliResult result;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    fs::remove_all(scratch);
    return result;
}

// Runs the CLI with `args` in the folder `cwd`; `input` (if any) is its standard input.
inline CliResult runCli(const std::vector<std::string>& args,
                        const std::filesystem::path& cwd = VELLUMARK_FIXTURES,
                        const std::optional<std::string>& input = std::nullopt) {
    namespace fs = std::filesystem;
    const fs::path inPath =
        fs::temp_directory_path() / ("vellumark-cli-test-in-" + std::to_string(::getpid()));
    std::ofstream(inPath, std::ios::binary) << input.value_or("");
    CliResult result = runCliReading(args, cwd, inPath);
    fs::remove(inPath);
    return result;
}

} // namespace vellumark::test
