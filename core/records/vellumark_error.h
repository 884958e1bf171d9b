#pragma once

#include <stdexcept>
#include <string>

namespace vellumark {

// The core's one error type: `message` is the complete sentence shown to the user.
class VellumarkError : public std::runtime_error {
public:
    explicit VellumarkError(const std::string& message) : std::runtime_error(message) {}
    std::string message() const { return what(); }
    std::string errorDescription() const { return what(); }
};

// A save stopped at the user's request; the file is as it was before the save.
class SaveCancelled : public VellumarkError {
public:
    SaveCancelled() : VellumarkError("The save was cancelled. The file is unchanged.") {}
};

} // namespace vellumark
