/*
 * Checks RecentDocuments on list files in a temporary folder, from two sides: paths() gives the
 * listed files in order, and the raw XML shows what paths() leaves out, such as the application
 * entries. add() tells through its return value whether the list could be updated, and a list it
 * cannot parse must stay as it was.
 */
#include "model_test_files.h"
#include "platform/recent_documents.h"

#include <gtest/gtest.h>

namespace vellumark {
namespace {

using test::qtPath;

// Turns the file's bytes into a string so they can be searched and compared as text.
std::string textOf(const std::filesystem::path& path) {
    const Bytes bytes = test::readFile(path);
    return {bytes.begin(), bytes.end()};
}

// A list written by another program, as GTK writes it.
constexpr std::string_view otherProgramsList = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info">
  <bookmark href="file:///home/someone/report.odt" added="2024-01-02T10:00:00Z" modified="2024-01-02T10:00:00Z" visited="2024-01-02T10:00:00Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="application/vnd.oasis.opendocument.text"/>
        <bookmark:applications>
          <bookmark:application name="LibreOffice" exec="&apos;soffice %u&apos;" modified="2024-01-02T10:00:00Z" count="1"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";

TEST(RecentDocuments, TheListIsTheDesktopsOneInTheUsersDataFolder) {
    // The variable points at the test binary's own temporary folder, so the expected path is built
    // from it at run time.
    EXPECT_EQ(RecentDocuments::defaultListFile(),
              qEnvironmentVariable("XDG_DATA_HOME") + "/recently-used.xbel");
}

TEST(RecentDocuments, AddingKeepsOtherProgramsEntriesAndEachFileOnce) {
    test::TemporaryFolder folder;
    const auto listFile = folder / "data" / "recently-used.xbel";
    std::filesystem::create_directories(listFile.parent_path());
    test::writeFile(listFile, test::bytesOf(otherProgramsList));
    // The space in the name is deliberate: it must appear as %20 in the stored URI and come back
    // as a space from paths().
    const QString episode = test::sampleMP3(folder, "ep one.mp3");
    const QString other = test::sampleM4A(folder, "other.m4a");
    const RecentDocuments recent(qtPath(listFile));

    EXPECT_TRUE(recent.add(episode));
    EXPECT_TRUE(recent.add(QStringList{other, episode}));

    // Adding the episode a second time neither duplicates it nor moves it: it stays second, ahead
    // of the file added after it.
    EXPECT_EQ(recent.paths(), QStringList({"/home/someone/report.odt", episode, other}));
    const std::string written = textOf(listFile);
    EXPECT_NE(written.find("LibreOffice"), std::string::npos);
    EXPECT_NE(written.find("file://" + folder.path().string() + "/ep%20one.mp3"),
              std::string::npos);
    EXPECT_NE(written.find("audio/mpeg"), std::string::npos);
    EXPECT_NE(written.find("name=\"vellumark\""), std::string::npos);
}

TEST(RecentDocuments, AMissingListIsCreatedAndABrokenOneLeftAlone) {
    test::TemporaryFolder folder;
    const QString episode = test::sampleM4A(folder, "ep.m4a");
    // The folder "new" does not exist yet, so add() has to create it along with the list.
    const RecentDocuments fresh(qtPath(folder / "new" / "recently-used.xbel"));
    EXPECT_TRUE(fresh.add(episode));
    EXPECT_EQ(fresh.paths(), QStringList({episode}));

    // XML cut off in the middle of a tag. Starting a fresh list in its place would lose whatever
    // the user's file held, so add() must return false and leave the text identical.
    test::writeFile(folder / "broken.xbel", test::bytesOf("<xbel><bookmark"));
    const RecentDocuments broken(qtPath(folder / "broken.xbel"));
    EXPECT_FALSE(broken.add(episode));
    EXPECT_EQ(textOf(folder / "broken.xbel"), "<xbel><bookmark");
}

} // namespace
} // namespace vellumark
