#pragma once

#include <string>
#include <system_error>

namespace vellumark {

// A file operation that failed while saving, told as a whole sentence naming the step and the
// place ("Could not create a temporary file in /music: Read-only file system"): the file was
// just read, so the bare reason would not tell a full disk or a read-only folder from a problem
// with the file itself. code() still carries the error number.
class SaveFailure : public std::system_error {
public:
    SaveFailure(std::error_code code, std::string sentence)
        : std::system_error(code), sentence_(std::move(sentence)) {}
    const char* what() const noexcept override { return sentence_.c_str(); }

private:
    std::string sentence_;
};

} // namespace vellumark
