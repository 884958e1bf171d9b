#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace vellumark {

// The sentence a person sees for a failure, without the file's name in front: a
// VellumarkError's message, a SaveFailure whole (it names the step and the place), another
// std::system_error's reason ("No such file or directory"), else what().
std::string failureReason(const std::exception& error);

// The same, told after the name of `file`, the file being worked on ("ep.mp3: <reason>"): a step
// whose place is that file itself, by the name given or by its real path, says "the file"
// instead ("Could not open the file: Permission denied"), so the name is read once. Other places
// stay ("Could not write a temporary file in /music: No space left on device").
std::string failureReason(const std::exception& error, const std::filesystem::path& file);

} // namespace vellumark
