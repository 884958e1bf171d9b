// The files that make the desktop offer Vellumark, checked by the freedesktop tools, and the
// program's manual page, held to its --help.
#include "test_support.h"

#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace vellumark::test {
namespace {

using namespace std::string_literals;

// Checks the packaging files as they stand in the source tree, as an install lays them out under a
// temporary prefix, and against the answers of the built program. Outside tools judge whether a
// file is valid, and text searches then pin the values that must agree with the rest of the
// project. The tests don't depend on one another; they share the source root, the application id
// and a helper that runs a shell command.
const std::filesystem::path source = VELLUMARK_SOURCE_DIR;
const std::string appId = "io.github.vellumark.Vellumark";

// Drops all output and returns what std::system reports, which is 0 when the command succeeds. A
// tool that is not installed also gives a value other than 0, so its test fails instead of passing
// unnoticed.
int run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

TEST(PackagingTest, DesktopEntryIsValidAndOffersTheFileTypes) {
    const auto desktopEntry = source / "packaging" / (appId + ".desktop");
    EXPECT_EQ(run("desktop-file-validate " + shellQuoted(desktopEntry)), 0);
    const Bytes entry = readFile(desktopEntry);
    const std::string text(entry.begin(), entry.end());
    // The newline on both sides makes this match a whole line, so extra arguments or a key such as
    // TryExec would not do.
    EXPECT_NE(text.find("\nExec=vellumark %F\n"), std::string::npos);
    // The icon the window asks the theme for is the one installed under the same id.
    EXPECT_NE(text.find("\nIcon=" + appId + "\n"), std::string::npos);
    EXPECT_NE(text.find("\nMimeType=audio/mpeg;audio/mp4;audio/x-m4a;audio/x-m4b;"
                        "application/x-vellumark-template;\n"),
              std::string::npos);
}

TEST(PackagingTest, MimeTypeDeclarationParses) {
    EXPECT_EQ(run("xmllint --noout " + shellQuoted(source / "packaging/vellumark.xml")), 0);
}

TEST(PackagingTest, InstallPutsEveryFileWhereTheDesktopLooks) {
    TemporaryFolder prefix;
    // Installing into a temporary prefix leaves the machine's own folders alone. The assertion
    // stops the test here, because the checks below need the installed tree.
    ASSERT_EQ(run("cmake --install " + shellQuoted(VELLUMARK_BUILD_DIR) +
                  " --component desktop --prefix " + shellQuoted(prefix.path())),
              0);
    const auto share = prefix / "share";
    // The s suffix makes the plain literal a std::string like its neighbours; a braced list of
    // mixed types would not compile in this loop.
    for (const std::string& file :
         {"applications/" + appId + ".desktop", "metainfo/" + appId + ".metainfo.xml",
          "mime/packages/vellumark.xml"s, "icons/hicolor/scalable/apps/" + appId + ".svg",
          "icons/hicolor/16x16/apps/" + appId + ".png",
          "icons/hicolor/48x48/apps/" + appId + ".png",
          "icons/hicolor/256x256/apps/" + appId + ".png"})
        EXPECT_TRUE(std::filesystem::exists(share / file)) << file;
    EXPECT_TRUE(std::filesystem::exists(prefix / "bin" / "vellumark"));

    // The MIME database built from it knows the template type, under JSON.
    ASSERT_EQ(run("update-mime-database " + shellQuoted(share / "mime")), 0);
    const Bytes type = readFile(share / "mime/application/x-vellumark-template.xml");
    const std::string text(type.begin(), type.end());
    EXPECT_NE(text.find("<sub-class-of type=\"application/json\"/>"), std::string::npos);
    EXPECT_NE(text.find("*.podcasttemplate"), std::string::npos);
}

TEST(PackagingTest, MetainfoIsValidAndShowsTheRepositorysScreenshots) {
    const auto metainfo = source / "packaging" / (appId + ".metainfo.xml");
    EXPECT_EQ(run("appstreamcli validate --pedantic --no-net " + shellQuoted(metainfo)), 0);
    const Bytes bytes = readFile(metainfo);
    const std::string text(bytes.begin(), bytes.end());
    // [^<]* keeps the match inside one image element, and the group captures what follows
    // docs/screenshots/, such as a.png.
    static const std::regex image(R"(<image>[^<]*/docs/screenshots/([^<]+)</image>)");
    int screenshots = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), image), end; it != end;
         ++it, ++screenshots)
        EXPECT_TRUE(std::filesystem::exists(source / "docs/screenshots" / (*it)[1].str()))
            << (*it)[1].str();
    // Without a minimum count, a pattern that matched nothing would let the loop above pass with
    // no check made.
    EXPECT_GE(screenshots, 2);
}

TEST(PackagingTest, ManualPageNamesTheOptionsTheHelpLists) {
    if (std::string(VELLUMARK_APP).empty()) GTEST_SKIP() << "vellumark is not built";
    const std::optional<std::string> help = commandOutput(shellQuoted(VELLUMARK_APP) + " --help");
    ASSERT_TRUE(help.has_value());
    const Bytes bytes = readFile(source / "packaging/man/vellumark.1.scd");
    const std::string page(bytes.begin(), bytes.end());

    // An option must follow a line start, white space or a comma, so the hyphen in "read-only" is
    // not taken, while "-h, --help" yields both names. In the page, an option counts when it
    // stands between asterisks.
    static const std::regex option(R"((?:^|[\s,])(--?[a-z][\w-]*))"), bold(R"(\*(--?[\w-]+)\*)");
    std::set<std::string> options;
    for (std::sregex_iterator it(help->begin(), help->end(), option), end; it != end; ++it)
        options.insert((*it)[1].str());
    EXPECT_TRUE(options.contains("--version"));
    // The two loops compare in both directions: an option missing from the page fails here, and
    // one the page still names after its removal from the help fails in the next loop.
    for (const std::string& name : options)
        EXPECT_NE(page.find("*" + name + "*"), std::string::npos) << name;
    for (std::sregex_iterator it(page.begin(), page.end(), bold), end; it != end; ++it)
        EXPECT_TRUE(options.contains((*it)[1].str())) << (*it)[1].str();
}

TEST(PackagingTest, VersionIsAnsweredWithoutADisplay) {
    if (std::string(VELLUMARK_APP).empty()) GTEST_SKIP() << "vellumark is not built";
    const std::optional<std::string> version = commandOutput(
        "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= " + shellQuoted(VELLUMARK_APP) +
        " --version");
    ASSERT_TRUE(version.has_value());
    // regex_match covers the entire output, so "1.2.0" and a newline pass, while a program name in
    // front or a second line fails.
    EXPECT_TRUE(std::regex_match(*version, std::regex(R"([0-9][0-9A-Za-z.+~]*\n)"))) << *version;
}

} // namespace
} // namespace vellumark::test
