#pragma once

#include "template/template.h"

#include <filesystem>

namespace vellumark {

// Reads and decodes the template document at `path`. Throws std::system_error when the file
// cannot be read and VellumarkError when it is not a template (not JSON, or another format).
Template loadTemplate(const std::filesystem::path& path);

// Writes the document of `made` to `path`, replacing a file already there in one step: the
// old file stays whole until the new one is complete. Throws std::system_error.
void saveTemplate(const Template& made, const std::filesystem::path& path);

} // namespace vellumark
