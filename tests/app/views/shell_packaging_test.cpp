// The files that make the desktop offer Vellumark, checked by the freedesktop tools.
#include "test_support.h"

#include <gtest/gtest.h>

namespace vellumark::test {
namespace {

const std::filesystem::path source = VELLUMARK_SOURCE_DIR;

int run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

TEST(PackagingTest, DesktopEntryIsValidAndOffersTheFileTypes) {
    EXPECT_EQ(run("desktop-file-validate " + shellQuoted(source / "packaging/vellumark.desktop")),
              0);
    const Bytes entry = readFile(source / "packaging/vellumark.desktop");
    const std::string text(entry.begin(), entry.end());
    EXPECT_NE(text.find("\nExec=vellumark %F\n"), std::string::npos);
    EXPECT_NE(text.find("\nMimeType=audio/mpeg;audio/mp4;audio/x-m4a;audio/x-m4b;"
                        "application/x-vellumark-template;\n"),
              std::string::npos);
}

TEST(PackagingTest, MimeTypeDeclarationParses) {
    EXPECT_EQ(run("xmllint --noout " + shellQuoted(source / "packaging/vellumark.xml")), 0);
}

TEST(PackagingTest, InstallPutsEveryFileWhereTheDesktopLooks) {
    TemporaryFolder prefix;
    ASSERT_EQ(run("cmake --install " + shellQuoted(VELLUMARK_BUILD_DIR) +
                  " --component desktop --prefix " + shellQuoted(prefix.path())),
              0);
    const auto share = prefix / "share";
    for (const auto* file :
         {"applications/vellumark.desktop", "mime/packages/vellumark.xml",
          "icons/hicolor/scalable/apps/vellumark.svg", "icons/hicolor/16x16/apps/vellumark.png",
          "icons/hicolor/48x48/apps/vellumark.png", "icons/hicolor/256x256/apps/vellumark.png"})
        EXPECT_TRUE(std::filesystem::exists(share / file)) << file;
    EXPECT_TRUE(std::filesystem::exists(prefix / "bin" / "vellumark"));

    // The MIME database built from it knows the template type, under JSON.
    ASSERT_EQ(run("update-mime-database " + shellQuoted(share / "mime")), 0);
    const Bytes type = readFile(share / "mime/application/x-vellumark-template.xml");
    const std::string text(type.begin(), type.end());
    EXPECT_NE(text.find("<sub-class-of type=\"application/json\"/>"), std::string::npos);
    EXPECT_NE(text.find("*.podcasttemplate"), std::string::npos);
}

} // namespace
} // namespace vellumark::test
