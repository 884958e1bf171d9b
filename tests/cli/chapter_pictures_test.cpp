/*
 * Runs the command-line program on MP3 and MP4 files in a temporary folder to check how chapter
 * pictures are set, imported, exported and kept. The fixture's folder is the working folder unless
 * a test names another, so arguments and expected messages use bare file names. Saved files are
 * read back through the program's own show --json. The export tests start from an MP3 assembled
 * here frame by frame, so their source pictures do not depend on the program's writer. Refused
 * requests are judged by exit status, by message and by what is left on disk.
 */
#include "cli_runner.h"
#include "id3_builder.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using vellumark::Bytes;
using vellumark::test::CliResult;
using vellumark::test::runCli;
using vellumark::test::slurp;
using vellumark::test::TemporaryFolder;
namespace id3 = vellumark::test::id3;

namespace {

// Must stay above red and blue, which are built from it: objects in one source file are
// initialised in the order they are defined.
const fs::path fixtures = VELLUMARK_FIXTURES;
const std::string red = (fixtures / "cover-red.png").string();
const std::string blue = (fixtures / "cover-blue.jpg").string();

// Three chapters without pictures: Intro at 0, Main at 1 s, Outro at 2.5 s.
const std::string chaptered = "mp3-ffmpeg-chapters.mp3";

// An MP3 whose first and third chapters hold a picture inside their CHAP frame.
Bytes mp3WithChapterPictures() {
    // Supplies the audio; its own tag is measured here so that it can be cut off below.
    const Bytes sample = vellumark::test::fixture("mp3-lame-cbr-noxing.mp3");
    // An ID3v2 header is 10 bytes, and its last four hold the size of the rest with 7 bits in each
    // byte. Bytes 0, 0, 2, 1 mean 2 * 128 + 1 = 257, so the audio would start at byte 267.
    const std::size_t tagSize = 10 + (std::size_t{sample[6]} << 21 | std::size_t{sample[7]} << 14 |
                                      std::size_t{sample[8]} << 7 | sample[9]);
    // Builds one CHAP frame, with the title and any picture as frames inside it. An empty picture
    // path gives a chapter with a title alone.
    const auto chapter = [](const char* id, std::uint32_t start, std::uint32_t end,
                            const char* title, const std::string& picture) {
        Bytes embedded = id3::frame(3, "TIT2", id3::textPayload(title));
        if (!picture.empty()) {
            const Bytes image = vellumark::test::readFile(picture);
            // The MIME type follows from the path and not from the bytes: red is PNG, and any
            // other path is labelled JPEG.
            const Bytes apic = id3::frame(
                3, "APIC",
                id3::picturePayload(picture == red ? "image/png" : "image/jpeg", 0, image));
            embedded.insert(embedded.end(), apic.begin(), apic.end());
        }
        return id3::frame(3, "CHAP", id3::chapterPayload(id, start, end, embedded));
    };
    // The table of contents refers to chapters by identifier, so its list must match the
    // identifiers of the CHAP frames after it.
    const Bytes frames = id3::concat({
        id3::frame(3, "CTOC", id3::tocPayload("toc", 0x03, {"c1", "c2", "c3"})),
        chapter("c1", 0, 1000, "One", red),
        chapter("c2", 1000, 2000, "Two", ""),
        chapter("c3", 2000, 3000, "Three", blue),
    });
    // The new tag takes the place of the sample's own, so the file starts with one tag and the
    // audio follows unchanged.
    return id3::concat(
        {id3::tag(3, frames, {.padding = 512}),
         Bytes(sample.begin() + static_cast<std::ptrdiff_t>(tagSize), sample.end())});
}

class ChapterPictures : public ::testing::Test {
protected:
    // Copying carries over the fixture's permissions, which may be read-only, so the copy is made
    // writable for the program to save to. The name is returned without its folder because the
    // program runs inside that folder.
    std::string copy(const std::string& name) {
        fs::copy_file(fixtures / name, dir / name);
        fs::permissions(dir / name, fs::perms::owner_read | fs::perms::owner_write);
        return name;
    }

    // The input becomes the program's standard input, which a list named "-" is read from. An
    // empty cwd stands for the test's folder.
    CliResult cli(const std::vector<std::string>& args, const std::string& input = "",
                  const fs::path& cwd = {}) {
        return runCli(args, cwd.empty() ? dir : cwd, input);
    }

    // The JSON is an array with an entry for each file asked for; one is asked for here, so its
    // tags are in entry 0. A failed run is recorded with its error text before the output is
    // parsed.
    Json shown(const std::string& file) {
        const CliResult result = cli({"show", "--json", file});
        EXPECT_EQ(result.status, 0) << result.err;
        return Json::parse(result.out)[0]["tags"];
    }

    // Declared before dir, which is initialised from it: members are set up in the order of
    // declaration.
    TemporaryFolder folder;
    const fs::path dir = folder.path();
};

} // namespace

TEST_F(ChapterPictures, BadChapterImageRequestsAreRefusedAndTheFileIsLeftAsItWas) {
    const std::string mp3 = copy(chaptered);
    // Taken before any command runs, and compared with the file after every case.
    const std::string original = slurp(dir / mp3);
    std::ofstream(dir / "notes.txt") << "not a picture";
    // Given as standard input to every case, though only the one with --chapters - names it as a
    // list.
    const std::string two = R"([{"start": 0, "title": "a"}, {"start": 1000, "title": "b"}])";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err; // the whole of standard error, or a part for usage errors
    };
    // Status 1 is for requests that are well formed but do not fit the episode or the picture
    // file; status 2 is for arguments that cannot be read as N=PATH at all, including a number too
    // large to hold.
    const std::vector<Case> cases = {
        {{"--chapter-image", "4=" + red},
         1,
         mp3 + ": --chapter-image 4: there is no chapter 4; the episode has 3 chapters.\n"},
        // Counted in the list --chapters brings, and after a good picture for chapter 1.
        {{"--chapters", "-", "--chapter-image", "1=" + red, "--chapter-image", "3=" + blue},
         1,
         "-: read 2 chapters in the format vellumark-json (Vellumark chapter list)\n" + mp3 +
             ": --chapter-image 3: there is no chapter 3; the episode has 2 chapters.\n"},
        {{"--clear-chapters", "--chapter-image", "1="},
         1,
         mp3 + ": --chapter-image 1: there is no chapter 1; the episode has 0 chapters.\n"},
        {{"--chapter-image", "1=missing.png"},
         1,
         mp3 + ": missing.png: No such file or directory\n"},
        {{"--chapter-image", "1=notes.txt"}, 1, mp3 + ": notes.txt is not a PNG or JPEG image.\n"},
        {{"--chapter-image", "0=" + red}, 2, "expected N=PATH, N a chapter number from 1"},
        {{"--chapter-image", "x=" + red}, 2, "expected N=PATH"},
        {{"--chapter-image", "-1=" + red}, 2, "expected N=PATH"},
        {{"--chapter-image", "99999999999999999999=" + red}, 2, "expected N=PATH"},
        {{"--chapter-image", "2"}, 2, "expected N=PATH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = {"set"};
        // The episode goes last, after the options of the case.
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(mp3);
        const CliResult result = cli(args, two);
        EXPECT_EQ(result.status, c.status);
        // A usage error is matched by a part of its text; the other messages must match to the
        // last character, so an extra warning fails the test too.
        if (c.status == 2) {
            EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        } else {
            EXPECT_EQ(result.err, c.err);
        }
        // Checked inside the loop, so a change to the file is reported with the arguments that
        // caused it.
        EXPECT_EQ(slurp(dir / mp3), original);
    }
}

TEST_F(ChapterPictures, AChapterListAndItsPicturesAreSetInOneCommand) {
    const std::string mp3 = copy(chaptered);
    const std::string list = R"([{"start": 0, "title": "One"}, {"start": 1000, "title": "Two"},
                                 {"start": 2000, "title": "Three"}])";
    // Chapter 1 gets no picture on purpose: one placed by its order on the command line instead of
    // by its number would show up on the wrong chapter. The cover is the same image as chapter 2's
    // picture, for the comparison further down.
    const std::vector<std::string> args = {
        "set",       "--chapters", "-", "--chapter-image", "2=" + red, "--chapter-image",
        "3=" + blue, "--cover",    red};
    std::vector<std::string> dryRun = args;
    // The same arguments plus --dry-run, so the plan printed is for exactly the command that is
    // then carried out.
    dryRun.insert(dryRun.end(), {"--dry-run", mp3});
    const CliResult planned = cli(dryRun, list);
    ASSERT_EQ(planned.status, 0) << planned.err;
    EXPECT_NE(planned.out.find(R"(-> 0:00 "One", 0:01 "Two" [picture], 0:02 "Three" [picture])"),
              std::string::npos)
        << planned.out;

    // Needs the MP3 writer's chapter pictures from here on.
    std::vector<std::string> saving = args;
    saving.push_back(mp3);
    // The list is passed again because each run has its own standard input.
    ASSERT_EQ(cli(saving, list).status, 0);
    Json tags = shown(mp3);
    EXPECT_EQ(tags["chapters"][0]["artwork"], nullptr);
    // Both come from the same image, so the whole objects must be equal and not just their sizes.
    EXPECT_EQ(tags["chapters"][1]["artwork"], tags["artwork"]); // the cover's shape and digest
    EXPECT_EQ(tags["chapters"][2]["artwork"]["mime"], "image/jpeg");
    EXPECT_EQ(tags["chapters"][2]["artwork"]["size"], fs::file_size(blue));
    const CliResult listing = cli({"show", mp3});
    EXPECT_NE(listing.out.find("\n  0:01  Two  [picture]\n  0:02  Three  [picture]\n"),
              std::string::npos)
        << listing.out;

    // Nothing after the equals sign takes the picture away. Chapter 3 is checked too, since the
    // change must touch chapter 2 alone.
    ASSERT_EQ(cli({"set", "--chapter-image", "2=", mp3}).status, 0);
    tags = shown(mp3);
    EXPECT_EQ(tags["chapters"][1]["artwork"], nullptr);
    EXPECT_EQ(tags["chapters"][2]["artwork"]["mime"], "image/jpeg");
}

TEST_F(ChapterPictures, ImportReadsPicturesBesideTheListAndLeavesWebAddresses) {
    const std::string mp3 = copy(chaptered);
    const std::string original = slurp(dir / mp3);
    // The picture lies under the list's folder and not under the working folder, so "pics/one.png"
    // is found only if it is resolved from where the list is.
    fs::create_directories(dir / "list" / "pics");
    fs::copy_file(red, dir / "list" / "pics" / "one.png");
    // Four chapters, one for each kind of picture name: a relative path that the caller chooses, a
    // file address, and two web addresses. Times are in seconds here, unlike the milliseconds of
    // the lists in the tests above.
    const auto writeList = [&](const std::string& first) {
        std::ofstream(dir / "list" / "ch.json")
            << R"({"chapters": [{"startTime": 0, "title": "One", "img": ")" << first
            << R"("}, {"startTime": 1, "title": "Two", "img": "file://)" << blue
            << R"("}, {"startTime": 2, "title": "Three", "img": "https://example.com/3.jpg"},
                   {"startTime": 3, "title": "Four", "img": "http://example.com/4.jpg"}]})";
    };
    writeList("pics/one.png");
    // Chapters with web addresses are still imported with time and title, only without a picture.
    const std::string expected = "  0:00  One  [picture]\n  0:01  Two  [picture]\n"
                                 "  0:02  Three\n  0:03  Four\n";
    // The message starts with the name of the list, so the same ending serves for the file and for
    // "-".
    const std::string notFetched = ": 2 chapter pictures are web addresses and were not fetched\n";

    // A dry run, so the episode still has its original bytes for the comparison after the failed
    // imports.
    CliResult result = cli({"chapters", "import", mp3, "list/ch.json", "--dry-run"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("list/ch.json" + notFetched), std::string::npos) << result.err;
    // From standard input, a relative name is read from the current folder.
    result = cli({"chapters", "import", "../" + mp3, "-", "--dry-run"}, slurp(dir / "list/ch.json"),
                 dir / "list");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find(expected), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("-" + notFetched), std::string::npos) << result.err;

    // A named picture that cannot be used fails the import as a bad list does.
    writeList("pics/none.png");
    // The picture is named as the list writes it, together with the number of its chapter, so the
    // user can find the entry.
    const std::string problem =
        "list/ch.json: chapter 1: the picture pics/none.png cannot be read: No such file or "
        "directory\n";
    result = cli({"chapters", "import", mp3, "list/ch.json"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, problem);
    // The same bad list is status 2 here and 1 above: for set it is the value of an option, so the
    // message also starts with the command and the option.
    result = cli({"set", "--chapters", "list/ch.json", mp3});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "vellumark-cli set: --chapters: " + problem);
    // Neither the dry runs nor the two failed commands may have written to the episode.
    EXPECT_EQ(slurp(dir / mp3), original);

    // Needs the MP3 writer's chapter pictures.
    writeList("pics/one.png");
    ASSERT_EQ(cli({"chapters", "import", mp3, "list/ch.json"}).status, 0);
    const Json tags = shown(mp3);
    // Sizes tell the two images apart and show that the files' bytes were stored in full.
    EXPECT_EQ(tags["chapters"][0]["artwork"]["size"], fs::file_size(red));
    EXPECT_EQ(tags["chapters"][1]["artwork"]["size"], fs::file_size(blue));
    EXPECT_EQ(tags["chapters"][2]["artwork"], nullptr);
}

// Needs the MP3 reader's chapter pictures (and its writer, for the import at the end).
TEST_F(ChapterPictures, ExportWritesThePicturesAndNamesThemWhereTheFormatHasAPlace) {
    // Pictures on chapters 1 and 3 with none on 2, so that numbering by chapter differs from
    // numbering by picture.
    vellumark::test::writeFile(dir / "ep.mp3", mp3WithChapterPictures());
    const Bytes redBytes = vellumark::test::readFile(red);
    const Bytes blueBytes = vellumark::test::readFile(blue);
    fs::create_directories(dir / "out");

    // The pictures and the list go to sibling folders, so the names in the list have to climb out
    // of one to reach the other.
    CliResult result =
        cli({"chapters", "export", "ep.mp3", "--images", "pics", "-o", "out/ch.json"});
    ASSERT_EQ(result.status, 0) << result.err;
    // Files are numbered by chapter, so the second picture is chapter-03 and there is no
    // chapter-02. The extension follows the image type, and the bytes come out as they went in.
    EXPECT_EQ(vellumark::test::readFile(dir / "pics" / "chapter-01.png"), redBytes);
    EXPECT_EQ(vellumark::test::readFile(dir / "pics" / "chapter-03.jpg"), blueBytes);
    Json list = Json::parse(slurp(dir / "out" / "ch.json"));
    // Relative to the folder of the list: from out/ch.json the picture is at ../pics, although
    // --images said pics.
    EXPECT_EQ(list["chapters"][0]["img"], "../pics/chapter-01.png");
    EXPECT_FALSE(list["chapters"][1].contains("img"));
    EXPECT_EQ(list["chapters"][2]["img"], "../pics/chapter-03.jpg");

    // The list reads back with its pictures.
    vellumark::test::writeFile(dir / "other.mp3", vellumark::test::fixture(chaptered));
    fs::permissions(dir / "other.mp3", fs::perms::owner_read | fs::perms::owner_write);
    // This episode starts without pictures, so chapters equal to those of ep.mp3 show that they
    // travelled through the exported list and its relative names.
    ASSERT_EQ(cli({"chapters", "import", "other.mp3", "out/ch.json"}).status, 0);
    EXPECT_EQ(shown("other.mp3")["chapters"], shown("ep.mp3")["chapters"]);

    // To standard output, named from the current folder; with a prefix, by address.
    result = cli({"chapters", "export", "ep.mp3", "--images", "pics"});
    EXPECT_EQ(Json::parse(result.out)["chapters"][2]["img"], "pics/chapter-03.jpg");
    // The prefix replaces the folder in the names. The pictures folder is already filled by the
    // first export, so existing regular files do not stop a later one.
    result = cli({"chapters", "export", "ep.mp3", "--format", "podlove", "--images", "pics",
                  "--image-url", "https://cdn.example.com/ep/"});
    EXPECT_NE(result.out.find(R"(image="https://cdn.example.com/ep/chapter-01.png")"),
              std::string::npos)
        << result.out;
    // Without --images, and in a format without a place for them, no names.
    result = cli({"chapters", "export", "ep.mp3"});
    EXPECT_EQ(result.out.find("img"), std::string::npos);
    // The pictures are still written and the run succeeds; the notice only says that the list does
    // not mention them.
    result = cli({"chapters", "export", "ep.mp3", "--format", "cue", "--images", "cue-pics"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "cue-pics: wrote 2 chapter pictures; the format cue has no place to "
                          "name them\n");
    EXPECT_TRUE(fs::exists(dir / "cue-pics" / "chapter-03.jpg"));
}

// Needs the MP3 reader's chapter pictures.
TEST_F(ChapterPictures, ExportRefusesAPlantedLinkAndABadCommandLine) {
    vellumark::test::writeFile(dir / "ep.mp3", mp3WithChapterPictures());
    fs::create_directories(dir / "pics");
    std::ofstream(dir / "victim") << "keep";
    // The link has the name that the picture of chapter 3 would get; writing through it would
    // overwrite the file it points to.
    fs::create_symlink(dir / "victim", dir / "pics" / "chapter-03.jpg");

    CliResult result = cli({"chapters", "export", "ep.mp3", "--images", "pics", "-o", "ch.json"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "pics: chapter-03.jpg is not a regular file, so no picture was written.\n");
    EXPECT_EQ(slurp(dir / "victim"), "keep");
    EXPECT_FALSE(fs::exists(dir / "ch.json"));
    // Chapter 1's picture comes before the link in order, so its absence shows that the names are
    // checked before anything is written. The list is held back as well.
    EXPECT_FALSE(fs::exists(dir / "pics" / "chapter-01.png"));

    result = cli({"chapters", "export", "ep.mp3", "--image-url", "https://example.com/"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("--image-url requires --images"), std::string::npos) << result.err;
}

TEST_F(ChapterPictures, AnMP4KeepsChapterPicturesOnlyWithTheQuickTimeChapterTrack) {
    const std::string m4b = copy("m4b-ffmpeg-chapters.m4b");
    // Leaving the picture out is a warning and not a failure: the status is 0, and the message
    // counts what was dropped.
    CliResult result = cli({"set", "--chapter-image", "1=" + red, m4b});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, m4b +
                              ": MP4 chapter pictures are written only with the QuickTime chapter "
                              "track (set --qt-chapters); 1 picture is left out.\n");

    // The same request on the same file, now with the track that can hold the picture, so the
    // warning must be gone.
    result = cli({"set", "--chapter-image", "1=" + red, "--qt-chapters", m4b});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(shown(m4b)["chapters"][0]["artwork"]["size"], fs::file_size(red));
    // A save that leaves the chapters alone leaves the track and its pictures too.
    result = cli({"set", "--set", "title=Kept", m4b});
    // No chapter option was given here, nor --qt-chapters again, so an empty error output means
    // the existing track was not treated as pictures to leave out.
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(shown(m4b)["chapters"][0]["artwork"]["size"], fs::file_size(red));
}
