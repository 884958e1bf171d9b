#pragma once

#include "base/bytes.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vellumark::test {

inline std::filesystem::path fixturePath(std::string_view name) {
    return std::filesystem::path(VELLUMARK_FIXTURES) / name;
}

inline Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline Bytes fixture(std::string_view name) {
    return readFile(fixturePath(name));
}

// The values `vellumark-cli show --json` gives for a sample file (expected/<stem>.json).
inline nlohmann::ordered_json expectedValues(std::string_view name) {
    const auto path = std::filesystem::path(VELLUMARK_FIXTURES) / "expected" /
                      (std::filesystem::path(name).stem().string() + ".json");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    nlohmann::ordered_json values = nlohmann::ordered_json::parse(in);
    // Taken from ffprobe, they do not say that no sample has a chapter picture.
    for (auto& chapter : values["tags"]["chapters"]) chapter["artwork"] = nullptr;
    return values;
}

inline void writeFile(const std::filesystem::path& path, ByteView bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A fresh folder under the system's temporary folder, removed with everything in it (even
// after a test took away its permissions).
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vellumark-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder() {
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A path quoted for the shell.
inline std::string shellQuoted(const std::filesystem::path& path) {
    std::string out = "'";
    for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Standard output of a shell command, or nothing when it fails.
inline std::optional<std::string> commandOutput(const std::string& command) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    std::array<char, 4096> buffer{};
    while (std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), got);
    return ::pclose(pipe) == 0 ? std::optional(out) : std::nullopt;
}

// The standard output of a Python script run on `path`; the script is written into `folder` as
// `name` the first time.
inline std::optional<std::string> pythonOutput(const std::filesystem::path& folder,
                                               const char* name, const char* script,
                                               const std::filesystem::path& path) {
    const std::filesystem::path file = folder / name;
    if (!std::filesystem::exists(file)) {
        std::ofstream out(file);
        out << script;
    }
    return commandOutput("python3 " + shellQuoted(file) + " " + shellQuoted(path));
}

// Every MP4 sample file: the shared ones and the project's own, sorted by path.
inline std::vector<std::filesystem::path> mp4SampleFiles() {
    std::vector<std::filesystem::path> found;
    for (const char* folder : {VELLUMARK_FIXTURES, VELLUMARK_TEST_DATA})
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension == ".m4a" || extension == ".m4b" || extension == ".mp4")
                found.push_back(entry.path());
        }
    std::sort(found.begin(), found.end());
    return found;
}

inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A copy of viewed bytes, to compare with expected ones.
inline Bytes copyOf(ByteView bytes) {
    return Bytes(bytes.begin(), bytes.end());
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

} // namespace vellumark::test
