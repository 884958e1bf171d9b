#pragma once

#include <QString>
#include <compare>
#include <cstdint>
#include <string>

namespace vellumark {

// Which file a path names, so that two spellings of one path, a symlink and its target, or two
// hard links count as one file: device and inode while the file exists, the cleaned absolute
// path otherwise.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string missingPath; // set only when the file could not be looked up

    static FileIdentity of(const QString& path);

    auto operator<=>(const FileIdentity&) const = default;
};

} // namespace vellumark
