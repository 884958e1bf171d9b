/*
 * Reads a tagged file through a memory mapping and turns exceptions into short reasons to print.
 */
#include "open_file.h"

#include "model/file_io.h"
#include "model/vellumark_error.h"

#include <filesystem>
#include <system_error>

namespace vellumark::cli {

TaggedFile openTaggedFile(const std::string& path) {
    const MappedFile file(path);
    return TaggedFile::read(file.bytes(), std::filesystem::path(path).filename().string());
}

// For a system error the code's own message is used, because what() may put the thrower's context,
// such as a path, in front.
std::string failureReason(const std::exception& error) {
    if (const auto* core = dynamic_cast<const VellumarkError*>(&error)) return core->message();
    if (const auto* system = dynamic_cast<const std::system_error*>(&error))
        return system->code().message();
    return error.what();
}

} // namespace vellumark::cli
