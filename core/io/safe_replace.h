#pragma once

#include <filesystem>
#include <functional>

namespace vellumark {

// What replacing a path that is a symbolic link does.
enum class AtLink {
    replaceTarget, // the file it points to gets the new content; the link stays (audio files)
    replaceLink,   // the link itself is replaced by the new file, as `install` does (outputs)
};

// Replaces the file at `target` in one step with the content `writeContent` puts into a file
// descriptor. The content goes into a hidden temporary file beside the file to replace
// (".<name>.tagging-<UUID>"), locked while it is written so removeStaleTemporaries can tell it
// from one left by a killed process. It takes the target's permission bits and owner (refused
// with EPERM, before anything is written, when the owner cannot be kept), is flushed to disk and
// renamed over the target; then the folder is flushed. On any failure before the rename the
// temporary file is removed and the target is untouched. A target that does not exist yet is
// created with the permissions of any new file. A device, pipe or socket (/dev/null,
// /dev/stdout, a FIFO), through links or not, is written into instead, never replaced.
// Throws std::system_error (or whatever `writeContent` throws).
void replaceFile(const std::filesystem::path& target,
                 const std::function<void(int fd)>& writeContent,
                 AtLink atLink = AtLink::replaceLink);

// Removes the temporary files of replacements of `target` (followed to its file) that a killed
// process left: ours, regular, and locked by no live process.
void removeStaleTemporaries(const std::filesystem::path& target);

// Flushes a folder's entries (a new, renamed or removed name) to disk. Throws std::system_error.
void flushFolder(const std::filesystem::path& folder);

// The hidden temporary name used for `target`: same folder, ".<name>.tagging-<UUID>".
std::filesystem::path temporaryPathFor(const std::filesystem::path& target);

} // namespace vellumark
