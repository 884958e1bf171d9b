#pragma once

#include "template/template.h"

#include <cstddef>
#include <filesystem>

namespace vellumark {

// The largest template document read: room for a 64 MB cover in Base64 and the text fields.
constexpr std::size_t maxTemplateSize = std::size_t{96} << 20;

// Reads and decodes the template document at `path` ("-" reads standard input). Throws
// std::system_error when the file cannot be read or is larger than `maxTemplateSize` (EFBIG)
// and VellumarkError when it is not a template (not JSON, or another format).
Template loadTemplate(const std::filesystem::path& path);

// Writes the document of `made` to `path`, replacing a file already there in one step: the
// old file stays whole until the new one is complete. Throws std::system_error.
void saveTemplate(const Template& made, const std::filesystem::path& path);

} // namespace vellumark
