#pragma once

#include <cerrno>
#include <string>
#include <system_error>

namespace vellumark {

// Throws std::system_error for a failed system call: what() reads "<what>: <reason>" and
// code() carries the error number.
[[noreturn]] inline void throwErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

[[noreturn]] inline void throwErrno(const std::string& what) {
    throwErrno(errno, what);
}

} // namespace vellumark
