// Every test in this binary runs with its own empty XDG data and runtime folders, set before
// anything (GLib, QStandardPaths) looks them up, so no test touches the real user's recent
// list, templates or running Vellumark.
#include "test_support.h"

#include <cstdlib>
#include <filesystem>

namespace {

struct IsolatedDesktop {
    vellumark::test::TemporaryFolder data;
    vellumark::test::TemporaryFolder runtime;
    IsolatedDesktop() {
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
        std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
};

const IsolatedDesktop isolatedDesktop;

} // namespace
