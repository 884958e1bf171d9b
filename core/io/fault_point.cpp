/*
 * Reads the environment variable afresh at each call; when unset, it matches no step.
 */
#include "io/fault_point.h"

#ifdef VELLUMARK_FAULT_INJECTION

#include <csignal>
#include <cstdlib>

namespace vellumark {

void faultPoint(std::string_view step) {
    const char* chosen = std::getenv("VELLUMARK_TEST_FAULT");
    if (chosen && step == chosen) std::raise(SIGKILL);
}

} // namespace vellumark

#endif
