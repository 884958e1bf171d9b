// Every test in this binary runs with its own empty XDG data folder, set before anything (GLib
// caches it) looks it up, so no test reads or writes the real user's recent list or templates.
#include "test_support.h"

#include <cstdlib>

namespace {

struct IsolatedDataHome {
    vellumark::test::TemporaryFolder folder;
    IsolatedDataHome() { ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1); }
};

const IsolatedDataHome isolatedDataHome;

} // namespace
