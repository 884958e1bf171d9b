// What every start of vellumark-cli costs: scripts run it once per file, so it loads no shared
// library beyond the C and C++ runtimes, and `--version` answers before any set-up.
#include "cli_process.h"
#include "cli_runner.h"
#include "test_support.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

using namespace vellumark::test;

TEST(CliStart, TheVersionReadsAsItDoesAmongOtherArguments) {
    const CliResult alone = runCli({"--version"});
    EXPECT_EQ(alone.status, 0);
    EXPECT_EQ(alone.err, "");
    // With another argument the version is the parser's answer, as before.
    const CliResult parsed = runCli({"--version", "show"});
    EXPECT_EQ(parsed.status, 0);
    EXPECT_EQ(alone.out, parsed.out);
    EXPECT_FALSE(alone.out.empty());
    EXPECT_EQ(alone.out.find('\n'), alone.out.size() - 1);
}

TEST(CliStart, OnlyTheCAndCppRuntimesAreLoaded) {
#ifndef VELLUMARK_LINKS_ARCHIVES
    GTEST_SKIP() << "built to load utf8proc, pugixml and nettle as shared libraries";
#endif
    TemporaryFolder folder;
    // The dynamic loader lists what it loads instead of starting the program, as ldd has it do.
    const CliEnd listed = runCliPrepared({"--version"}, folder.path(), folder / "loaded", [] {
        ::setenv("LD_TRACE_LOADED_OBJECTS", "1", 1);
        ::dup2(2, 1);
    });
    ASSERT_EQ(listed.exitCode, 0);
    const std::string allowed[] = {"linux-vdso.so", "libstdc++.so", "libm.so",    "libgcc_s.so",
                                   "libc.so",       "ld-linux",     "libasan.so", "libubsan.so"};
    std::istringstream lines(listed.err);
    int loaded = 0;
    for (std::string name; lines >> name; lines.ignore(1 << 12, '\n')) {
        ++loaded;
        const auto base = name.substr(name.rfind('/') + 1);
        bool known = false;
        for (const std::string& prefix : allowed) known = known || base.starts_with(prefix);
        EXPECT_TRUE(known) << base << " is loaded at every start";
    }
    EXPECT_GE(loaded, 2) << listed.err;
}
