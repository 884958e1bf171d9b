#pragma once

#include "model/tagged_file.h"

#include <exception>
#include <string>

namespace vellumark::cli {

// Reads the file at `path` whole and parses it; the name's last component picks the reader.
// Throws std::system_error for file-system failures and VellumarkError for broken files.
TaggedFile openTaggedFile(const std::string& path);

// The user-facing text of a failure without the file name: a VellumarkError's message, a
// system_error's reason ("No such file or directory"), else what().
std::string failureReason(const std::exception& error);

} // namespace vellumark::cli
