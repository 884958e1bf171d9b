#pragma once

#include <filesystem>
#include <functional>

namespace vellumark {

// Replaces the file at `target` in one step with the content `writeContent` puts into a file
// descriptor. The content goes into a hidden temporary file beside the target's real path
// (".<name>.tagging-<UUID>"), which takes the target's permission bits and, where permitted, its
// owner, is flushed to disk and renamed over the target; then the folder is flushed. A symbolic
// link stays a link and the file it points to gets the new content. On any failure before the
// rename the temporary file is removed and the target is untouched. A target that does not
// exist yet is created with the permissions of any new file. Throws std::system_error
// (or whatever `writeContent` throws).
void replaceFile(const std::filesystem::path& target,
                 const std::function<void(int fd)>& writeContent);

// Flushes a folder's entries (a new, renamed or removed name) to disk. Throws std::system_error.
void flushFolder(const std::filesystem::path& folder);

// The hidden temporary name used for `target`: same folder, ".<name>.tagging-<UUID>".
std::filesystem::path temporaryPathFor(const std::filesystem::path& target);

} // namespace vellumark
