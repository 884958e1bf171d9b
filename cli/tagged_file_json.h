#pragma once

#include "cover_digests.h"
#include "tagged_file/tagged_file.h"

#include <nlohmann/json.hpp>
#include <string>

namespace vellumark::cli {

// The object `show --json` prints for one file that was read; `file` is the name as given.
nlohmann::ordered_json taggedFileJson(const std::string& file, const TaggedFile& tagged,
                                      CoverDigests& digests);

// The object printed in place of a file that could not be read.
nlohmann::ordered_json failureJson(const std::string& file, const std::string& reason);

} // namespace vellumark::cli
