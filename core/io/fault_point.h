#pragma once

#include <string_view>

namespace vellumark {

// A test hook at a named step of saving. When the environment variable VELLUMARK_TEST_FAULT
// names `step`, the process kills itself with SIGKILL right there, stopping as a crash would:
// no destructor or clean-up runs. Tests use it to prove that a save interrupted at any step
// leaves either the old or the new file. Only builds with VELLUMARK_FAULT_INJECTION (a CMake
// option, on by default) contain the hook; elsewhere it compiles to nothing.
#ifdef VELLUMARK_FAULT_INJECTION
void faultPoint(std::string_view step);
#else
inline void faultPoint(std::string_view) {}
#endif

} // namespace vellumark
