#pragma once

#include <exception>
#include <string>

namespace vellumark {

// The sentence a person sees for a failure, without the file's name in front: a
// VellumarkError's message, a SaveFailure whole (it names the step and the place), another
// std::system_error's reason ("No such file or directory"), else what().
std::string failureReason(const std::exception& error);

} // namespace vellumark
