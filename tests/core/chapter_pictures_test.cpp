/*
 * Checks how chapter pictures travel between list files, picture files and chapters in memory. A
 * list holds picture names in a vector parallel to its chapters, with an empty string where a
 * chapter has none; loading turns those names into artwork, and exporting writes artwork to files
 * and returns names for a new list. The tests follow that path in both directions, and also check
 * that bad references and blocked file names are refused. Each test that touches the disk works in
 * its own temporary folder.
 */
#include "chapters/chapter_file.h"
#include "chapters/chapter_list.h"
#include "chapters/chapter_list_error.h"
#include "chapters/chapter_pictures.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace vellumark;
namespace fs = std::filesystem;
using test::bytesOf;
using test::TemporaryFolder;

namespace {

// The eight-byte PNG signature followed by filler. No real image is needed, since loading accepts
// these bytes as a picture.
const Bytes png = bytesOf("\x89PNG\r\n\x1a\n-a-png-");
// The dash after \xE0 ends the hex escape; a letter a placed there would be read as another hex
// digit.
const Bytes jpeg = bytesOf("\xFF\xD8\xFF\xE0-a-jpeg-");

std::vector<std::string> titles(const Chapters& chapters) {
    std::vector<std::string> out;
    for (const ChapterMark& mark : chapters) out.push_back(mark.title);
    return out;
}

// Builds a parsed list with one chapter per name, at 0, 1000, 2000 ms and so on, titled c1, c2,
// c3, so a name's index is also its chapter's index.
ChapterList::Parsed named(std::vector<std::string> pictures) {
    ChapterList::Parsed parsed{ChapterFormat::podcastJSON, {}, std::move(pictures)};
    // The argument has been moved from by now, so the loop must count the names held in the
    // result.
    for (std::size_t i = 0; i < parsed.pictures.size(); ++i)
        parsed.chapters.emplace_back(static_cast<std::int64_t>(i) * 1000, std::nullopt,
                                     "c" + std::to_string(i + 1));
    return parsed;
}

// An empty optional gives a chapter without artwork, which leaves a gap in the numbering for the
// export tests.
Chapters withPictures(const std::vector<std::optional<Bytes>>& pictures) {
    Chapters chapters;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        chapters.emplace_back(static_cast<std::int64_t>(i) * 1000, std::nullopt,
                              "c" + std::to_string(i + 1));
        if (pictures[i]) chapters.back().artwork = Artwork(*pictures[i]);
    }
    return chapters;
}

} // namespace

TEST(ChapterPictureNames, StayBesideTheirChaptersThroughSortingAndRoundTrip) {
    // The file lists the chapters out of order: each name must follow its chapter.
    const std::vector<std::pair<ChapterFormat, std::string>> lists = {
        {ChapterFormat::podcastJSON,
         R"({"chapters": [{"startTime": 5, "title": "B", "img": "b.png"},
                          {"startTime": 0, "title": "A"},
                          {"startTime": 9, "title": "C", "img": "file:///x/c.jpg"}]})"},
        {ChapterFormat::podlove,
         R"(<psc:chapters xmlns:psc="http://podlove.org/simple-chapters">
              <psc:chapter start="00:00:05" title="B" image="b.png"/>
              <psc:chapter start="00:00:00" title="A"/>
              <psc:chapter start="00:00:09" title="C" image="file:///x/c.jpg"/>
            </psc:chapters>)"},
    };
    // In order of start, 0, 5 and 9 seconds, not in file order. The chapter without a picture
    // keeps an empty entry, or the later names would slip onto the wrong chapters.
    const std::vector<std::string> expected = {"", "b.png", "file:///x/c.jpg"};
    for (const auto& [format, text] : lists) {
        SCOPED_TRACE(chapterFormatInfo(format).name);
        // Neither format nor file name is given, so the text alone must identify the format.
        const ChapterList::Parsed read = ChapterList::parse(text);
        EXPECT_EQ(titles(read.chapters), (std::vector<std::string>{"A", "B", "C"}));
        EXPECT_EQ(read.pictures, expected);
        const std::string written = ChapterList::render(read.chapters, format, {}, read.pictures);
        EXPECT_EQ(ChapterList::parse(written).pictures, expected);
        // With no names passed, the reread vector is empty, not three empty strings.
        EXPECT_TRUE(
            ChapterList::parse(ChapterList::render(read.chapters, format)).pictures.empty());
    }
    // The formats without a place for pictures name none, whatever they are given.
    for (const ChapterFormatInfo& info : chapterFormats()) {
        if (info.namesPictures) continue;
        // Both artwork and names are offered here, so a format that let the names through would
        // show b.png in its text.
        const std::string written = ChapterList::render(withPictures({png, std::nullopt, jpeg}),
                                                        info.format, "ep.mp3", expected);
        EXPECT_EQ(written.find("b.png"), std::string::npos) << info.name;
    }
}

TEST(ChapterPictureLoading, ReadsPathsAndFileURLsAndCountsWebAddresses) {
    TemporaryFolder folder;
    fs::create_directories(folder / "pics");
    test::writeFile(folder / "pics" / "a.png", png);
    test::writeFile(folder / "b c.jpg", jpeg);
    // The file on disk has a plain space in its name; the URL form needs %20, which loading must
    // decode.
    const std::string encoded = (folder.path() / "b%20c.jpg").string();
    // Covers a relative path, a file URL, web addresses with the scheme in either case, no
    // picture, a repeated path, a file URL naming localhost and an absolute path with an unescaped
    // space.
    const ChapterPictures::Loaded loaded = ChapterPictures::load(
        named({"pics/a.png", "file://" + encoded, "http://example.com/1.jpg",
               "HTTPS://example.com/2.png", "", "pics/a.png", "file://localhost" + encoded,
               (folder.path() / "b c.jpg").string()}),
        folder.path());
    const std::vector<std::optional<Bytes>> expected = {
        png, jpeg, std::nullopt, std::nullopt, std::nullopt, png, jpeg, jpeg};
    ASSERT_EQ(loaded.chapters.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        // Must hold before the artwork is dereferenced below.
        ASSERT_EQ(loaded.chapters[i].artwork.has_value(), expected[i].has_value());
        if (expected[i]) {
            EXPECT_EQ(test::copyOf(loaded.chapters[i].artwork->bytes()), *expected[i]);
        }
    }
    // One file named twice is read once.
    EXPECT_EQ(loaded.chapters[0].artwork->bytes().data(),
              loaded.chapters[5].artwork->bytes().data());
    // The http and HTTPS entries count; the chapter with an empty name does not.
    EXPECT_EQ(loaded.webAddresses, 2u);
    EXPECT_EQ(loaded.note(), "2 chapter pictures are web addresses and were not fetched");
    // An ftp address counts as a web address too, and a count of one switches the note to the
    // singular.
    EXPECT_EQ(ChapterPictures::load(named({"ftp://x/y.png"}), folder.path()).note(),
              "1 chapter picture is a web address and was not fetched");
    EXPECT_EQ(ChapterPictures::load(named({"pics/a.png"}), folder.path()).note(), "");
}

TEST(ChapterPictureLoading, APictureThatCannotBeUsedFailsTheListNamingTheChapter) {
    TemporaryFolder folder;
    test::writeFile(folder / "a.png", png);
    test::writeFile(folder / "notes.txt", bytesOf("not a picture"));
    fs::create_directories(folder / "pics");
    // A pipe put where a picture is named: opening it must not wait for a writer.
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0600), 0);
    // Each text is a required beginning, so the pics entry can leave the system's reason open. The
    // server URL names a host other than localhost, and %00 decodes to a zero byte, which would
    // end a C path early at /a.png.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"pipe.png", "the picture pipe.png cannot be read: Not a regular file"},
        {"missing.png", "the picture missing.png cannot be read: No such file or directory"},
        {"notes.txt", "the picture notes.txt is not a PNG or JPEG image"},
        {"pics", "the picture pics cannot be read: "},
        {"file://server/a.png", "the picture file://server/a.png is not a file on this computer"},
        {"file:///a.png%00.txt", "the picture file:///a.png%00.txt is not a file on this computer"},
    };
    for (const auto& [reference, problem] : cases) {
        SCOPED_TRACE(reference);
        try {
            // The usable picture comes first, so the error has to point at the second chapter by
            // position.
            ChapterPictures::load(named({"a.png", reference}), folder.path());
            ADD_FAILURE() << "no error";
        } catch (const ChapterListError& error) {
            EXPECT_EQ(error.where(), "chapter 2");
            // rfind from position 0 matches at the very start or not at all, making this a
            // starts-with test.
            EXPECT_EQ(error.problem().rfind(problem, 0), 0u) << error.problem();
        }
    }
}

TEST(ChapterPictureExport, WritesNumberedFilesAndNamesThemForTheList) {
    TemporaryFolder folder;
    const Chapters chapters = withPictures({png, std::nullopt, jpeg});
    // The second argument is where the files go, the third where the list will stand, and names
    // are relative to the latter. Neither folder exists yet at this point.
    const ChapterPictures::Exported exported =
        ChapterPictures::exportTo(chapters, folder / "pics", folder / "lists");
    EXPECT_EQ(exported.written, 2u);
    // Numbers follow the chapter's position, not the count of pictures, so the third chapter gets
    // 03 though it is the second file written.
    EXPECT_EQ(exported.names,
              (std::vector<std::string>{"../pics/chapter-01.png", "", "../pics/chapter-03.jpg"}));
    EXPECT_EQ(test::readFile(folder / "pics" / "chapter-01.png"), png);
    EXPECT_EQ(test::readFile(folder / "pics" / "chapter-03.jpg"), jpeg);
    EXPECT_FALSE(fs::exists(folder / "pics" / "chapter-02.png"));

    // A list written where the names point from reads the same pictures back.
    fs::create_directories(folder / "lists");
    const fs::path list = folder / "lists" / "ch.xml";
    saveChapterFile(chapters, list, ChapterFormat::podlove, folder / "ep.mp3", exported.names);
    // Full equality works here because these chapters have no ends, which the Podlove list does
    // not carry.
    EXPECT_EQ(loadChapterFile(list.string()).chapters, chapters);

    // A prefix takes the place of the relative path in the names, while the files still go to the
    // folder. This second export also overwrites the files of the first.
    const auto prefixed = ChapterPictures::exportTo(chapters, folder / "pics", folder.path(),
                                                    "https://cdn.example.com/ep1/");
    EXPECT_EQ(prefixed.names,
              (std::vector<std::string>{"https://cdn.example.com/ep1/chapter-01.png", "",
                                        "https://cdn.example.com/ep1/chapter-03.jpg"}));

    const Artwork picture(png);
    // The index counts from 0 and the printed number from 1. The number has at least two digits
    // and widens with the total, so 100 chapters give 001.
    EXPECT_EQ(ChapterPictures::fileName(0, 9, picture), "chapter-01.png");
    EXPECT_EQ(ChapterPictures::fileName(0, 100, picture), "chapter-001.png");
    // A stated type decides the extension even though the bytes are PNG; with an empty type, as in
    // the next check, the bytes decide.
    EXPECT_EQ(ChapterPictures::fileName(99, 100, Artwork(png, "image/gif")), "chapter-100.gif");
    EXPECT_EQ(ChapterPictures::fileName(4, 5, Artwork(jpeg, "")), "chapter-05.jpg");
}

TEST(ChapterPictureExport, RefusesANameHoldingAnythingButARegularFileBeforeWritingAny) {
    TemporaryFolder folder;
    fs::create_directories(folder / "pics");
    test::writeFile(folder / "victim", bytesOf("keep"));
    const Chapters chapters = withPictures({png, jpeg, png});
    // Writing through this link would overwrite the victim file, so a link must be refused even
    // though its target is a regular file.
    fs::create_symlink(folder / "victim", folder / "pics" / "chapter-02.jpg");
    fs::create_directories(folder / "pics" / "chapter-03.png");
    EXPECT_THROW(ChapterPictures::exportTo(chapters, folder / "pics", folder.path()),
                 VellumarkError);
    EXPECT_EQ(test::readFile(folder / "victim"), bytesOf("keep"));
    EXPECT_TRUE(fs::is_symlink(folder / "pics" / "chapter-02.jpg"));
    // The first name was free, so its absence shows that all names are checked before anything is
    // written.
    EXPECT_FALSE(fs::exists(folder / "pics" / "chapter-01.png"));

    // A regular file in the way is replaced.
    fs::remove(folder / "pics" / "chapter-02.jpg");
    // Removes the empty directory; the call before it removed the link, not its target.
    fs::remove(folder / "pics" / "chapter-03.png");
    test::writeFile(folder / "pics" / "chapter-02.jpg", bytesOf("old"));
    EXPECT_EQ(ChapterPictures::exportTo(chapters, folder / "pics", folder.path()).written, 3u);
    EXPECT_EQ(test::readFile(folder / "pics" / "chapter-02.jpg"), jpeg);
}
