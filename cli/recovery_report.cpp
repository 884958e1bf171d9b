#include "recovery_report.h"

#include <iostream>
#include <mutex>

namespace vellumark::cli {

RecoveryNote reportRecoveryOf(const std::string& file) {
    return [file](const std::string& sentence) {
        static std::mutex printing;
        const std::lock_guard lock(printing);
        std::cerr << file << ": " << sentence << '\n' << std::flush;
    };
}

} // namespace vellumark::cli
