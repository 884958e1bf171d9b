/*
 * Runs `vellumark-cli set` on copies of the sample files and judges it from outside, by exit
 * status, printed text and what is in the file afterwards. A test copies its samples into a
 * temporary folder, runs the edit there, then reads the tags back with `show --json`, or compares
 * raw bytes where nothing may have been written. The exit statuses tell the cases apart: 0 when
 * all files are saved, 1 when a file fails, 2 when the command line or an input shared by the
 * files is refused. Because edits are read back through `show`, a fault in reading can fail these
 * tests as well.
 */
#include "cli_runner.h"
#include "test_support.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using vellumark::test::CliResult;
using vellumark::test::expectedValues;
using vellumark::test::runCli;
using vellumark::test::slurp;
using vellumark::test::TemporaryFolder;

namespace {

// Paths below this are also passed to the command, which runs in another folder, so it has to be
// absolute.
const fs::path fixtures = VELLUMARK_FIXTURES;

// A new .mp3 sample joins the tests that loop over this list without being named in them. Sorted,
// because a directory is listed in no particular order and failures should come in the same order
// each run.
std::vector<std::string> mp3Fixtures() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fixtures))
        if (entry.path().extension() == ".mp3") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets its own folder, so edits never reach the samples or another test. The helpers run
// the command inside that folder, which is why bare file names are enough.
class SetCommand : public ::testing::Test {
protected:
    // A writable copy of a sample file in the test folder; returns its name there.
    std::string copy(const std::string& name) {
        fs::copy_file(fixtures / name, dir / name);
        // Copying a file copies its permissions too, so a read-only sample would otherwise give a
        // copy that cannot be opened for writing.
        fs::permissions(dir / name, fs::perms::owner_read | fs::perms::owner_write);
        return name;
    }

    // One run for all files; the result has an entry per file in the order given, which lets
    // callers match entries to names by index.
    Json show(const std::vector<std::string>& files) {
        std::vector<std::string> args = {"show", "--json"};
        args.insert(args.end(), files.begin(), files.end());
        const CliResult result = runCli(args, dir);
        EXPECT_EQ(result.status, 0) << result.err;
        return Json::parse(result.out);
    }

    // The single-file form. Its different name keeps it callable in a test that has a local
    // variable named `show`.
    Json show_(const std::string& file) { return show({file})[0]; }

    // Takes the arguments by value because it puts "set" in front of them. `input` becomes
    // standard input, which an option reads when its value is "-".
    CliResult set(std::vector<std::string> args, const std::string& input = "") {
        args.insert(args.begin(), "set");
        return runCli(args, dir, input);
    }

    // Must stay above `dir`, which is initialised from it.
    TemporaryFolder folder;
    const fs::path dir = folder.path();
};

} // namespace

TEST_F(SetCommand, ASaveWithoutEditsRoundTripsEverySampleFile) {
    std::vector<std::string> names;
    for (const std::string& name : mp3Fixtures()) names.push_back(copy(name));
    ASSERT_FALSE(names.empty());
    std::vector<std::string> args = names;
    const CliResult result = set(args);
    ASSERT_EQ(result.status, 0) << result.err;
    // A successful save is silent on both streams, even with many files.
    EXPECT_EQ(result.out + result.err, "");

    const Json shown = show(names);
    for (std::size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // The expected values describe the untouched sample, so whatever the save loses or alters
        // shows up as a difference.
        Json want = expectedValues(names[i]);
        Json got = shown[i];
        // A tag that had to grow was rewritten with fresh padding; and "TLEN" is never written,
        // so a length read from it gives way to the estimate from the audio.
        for (Json* json : {&want, &got}) {
            json->at("id3").erase("tagRegion");
            json->erase("duration");
        }
        EXPECT_EQ(got, want);
        // The length was taken out of the comparison above, so here it need only be present as a
        // whole number.
        EXPECT_TRUE(shown[i]["duration"].is_number_integer());
    }
}

TEST_F(SetCommand, EveryOptionIsWrittenAndReadBackOnEverySampleFile) {
    // Given out of order on purpose: the later chapter comes first, and the expected list below
    // has them sorted by start.
    const std::string chapters = R"([
        {"start": 2000, "title": "Later"},
        {"start": 0, "title": "Opening — ✓", "url": "https://example.com/c"}
    ])";
    for (const std::string& name : mp3Fixtures()) {
        SCOPED_TRACE(name);
        copy(name);
        const Json before = show({name})[0];
        std::vector<std::string> args;
        Json tags = Json::object();
        for (const auto& [key, value] : before["tags"].items()) {
            // Flags, artwork and chapters are not strings; they have options of their own and are
            // added to the expected tags by hand below.
            if (!value.is_string()) continue;
            const std::string text = key == "year"    ? "2024-05-06"
                                     : key == "genre" ? "Podcast"
                                     : key == "track" ? "3/12"
                                     : key == "url"   ? "https://example.com/ep"
                                                      : key + " — ünïcødé ✓";
            args.push_back("--set");
            args.push_back(key + "=" + text);
            tags[key] = text;
        }
        // Tags other than ID3v2.4 keep only the year, so "2024-05-06" reads back as "2024".
        if (before["id3"]["major"] != 4) tags["year"] = "2024";
        tags["isPodcast"] = true;
        // The size and digest are those of cover-blue.jpg and must change with it. They also show
        // that the picture is stored byte for byte.
        tags["artwork"] = {
            {"mime", "image/jpeg"},
            {"size", 207},
            {"sha256", "5be7585375b7318d18a586f5782a22d5cc7f968e4a21fe73f7a20ac8ba94ce52"}};
        // A chapter without an end runs to the next start, so the first ends at 2000. The last
        // ends with the audio, but not before its own start: a length of 5000 gives 5000, while a
        // length of 1500 gives 2000.
        tags["chapters"] =
            Json::parse(R"([
            {"start": 0, "end": 2000, "title": "Opening — ✓", "url": "https://example.com/c",
             "artwork": null},
            {"start": 2000, "end": )" +
                        std::to_string(std::max<std::int64_t>(2000, before["duration"])) +
                        R"(, "title": "Later", "artwork": null}])");
        const std::vector<std::string> options = {
            "--podcast", "--cover", (fixtures / "cover-blue.jpg").string(), "--chapters", "-",
            "--v1",      name};
        args.insert(args.end(), options.begin(), options.end());

        const CliResult result = set(args, chapters);
        ASSERT_EQ(result.status, 0) << result.err;
        const Json after = show({name})[0];
        EXPECT_EQ(after["tags"], tags);
        EXPECT_EQ(after["id3"]["hadV1"], true);
        // The frames listed here must come through the edit unchanged, in the same order.
        EXPECT_EQ(after["id3"]["rawFrames"], before["id3"]["rawFrames"]);

        // Empty values clear; the other switches undo.
        ASSERT_EQ(set({"--set", "title=", "--no-podcast", "--remove-cover", "--clear-chapters",
                       "--no-v1", name})
                      .status,
                  0);
        const Json cleared = show({name})[0];
        // The switch leaves an explicit false.
        EXPECT_EQ(cleared["tags"]["title"], "");
        EXPECT_EQ(cleared["tags"]["isPodcast"], false);
        // A kept picture of another type becomes the cover when no front cover is left.
        const Json& kept = before["id3"]["rawFrames"];
        // Both sides are truth values: with "APIC" among the kept frames the search succeeds, the
        // right side is false and the artwork must not be null; without it, the artwork must be
        // null.
        EXPECT_EQ(cleared["tags"]["artwork"].is_null(),
                  std::find(kept.begin(), kept.end(), "APIC") == kept.end());
        EXPECT_EQ(cleared["tags"]["chapters"], Json::array());
        EXPECT_EQ(cleared["id3"]["hadV1"], false);
        // The second run did not name the artist, so the value from the first must still be there.
        EXPECT_EQ(cleared["tags"]["artist"], tags["artist"]);
    }
}

// The bytes are compared after each case, so a refusal that comes after a partial save fails here
// too.
TEST_F(SetCommand, UsageErrorsExitWithTwoAndWriteNothing) {
    const std::string mp3 = copy("mp3-kid3.mp3");
    const std::string m4a = copy("m4a-ffmpeg-basic.m4a");
    const std::string original = slurp(dir / mp3);
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string message; // part of standard error
    };
    // Chapters are counted from 1 in messages: in the list whose second entry has no title, the
    // error names chapter 2. A start must be a whole number of at least 0, hence the cases 1.5 and
    // -1. The last two cases have an empty message, which is found in any text, so they check the
    // status and the file alone.
    const std::vector<Case> cases = {
        {{"--set", "nickname=x", mp3}, "", "unknown field \"nickname\""},
        {{"--set", "title", mp3}, "", "expected NAME=VALUE"},
        {{"--set", "title=x", "--v1", mp3, m4a}, "", "MP3 files only"},
        {{"--podcast", "--no-podcast", mp3}, "", "excludes"},
        {{"--cover", "a.png", "--remove-cover", mp3}, "", "excludes"},
        {{"--chapters", "-", mp3},
         "[{\"start\": 1.5, \"title\": \"x\"}]",
         "chapter 1 needs \"start\""},
        {{"--chapters", "-", mp3},
         "[{\"start\": -1, \"title\": \"x\"}]",
         "chapter 1 needs \"start\""},
        {{"--chapters", "-", mp3},
         "[{\"start\": 0, \"title\": \"a\"}, {\"start\": 5}]",
         "chapter 2 needs \"title\""},
        {{"--chapters", "-", mp3}, "[{\"start\": 0, \"title\": \"a\", \"url\": 7}]", "\"url\""},
        {{"--chapters", "-", mp3}, "{\"start\": 0}", "JSON array"},
        {{"--chapters", "-", mp3}, "[{", "not valid JSON"},
        {{"--chapters", "missing.json", mp3}, "", "missing.json"},
        {{"--template", "missing.podcasttemplate", mp3}, "", "missing.podcasttemplate"},
        {{"--template", "-", mp3}, "[]", "This is not a Vellumark template."},
        {{"--title", "x", mp3}, "", ""},
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliResult result = set(c.args, c.input);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(slurp(dir / mp3), original);
    }
}

// /dev/zero never ends and reports no useful size, so the limit has to act on the bytes read; a
// check of the file size beforehand would not stop it.
TEST_F(SetCommand, EndlessAndOversizedInputsAreRefusedAtTheirLimit) {
    const std::string mp3 = copy("mp3-kid3.mp3");
    const std::string original = slurp(dir / mp3);
    const std::string huge = (dir / "huge.jpg").string();
    std::ofstream(huge).close();
    // 65 << 20 is 68,157,440 bytes, one mebibyte above 64 << 20. Resizing an empty file sets this
    // length without writing the data.
    fs::resize_file(huge, std::uintmax_t{65} << 20);
    struct Case {
        std::vector<std::string> args;
        // The file opened as standard input. Cases that name their source by path get /dev/null.
        fs::path input;
        int status;
        std::string err;
    };
    const std::string tooLarge = "This file is larger than 64 MB, too large for a chapter list.";
    // An unusable cover is reported for the audio file, with status 1 and that file's name in
    // front. A template or chapter list serves the whole command, so its failure is a usage error
    // with status 2 and names the option.
    const std::vector<Case> cases = {
        {{"--cover", "-"}, "/dev/zero", 1, mp3 + ": -: File too large\n"},
        {{"--cover", "/dev/zero"}, "/dev/null", 1, mp3 + ": /dev/zero: File too large\n"},
        {{"--cover", huge}, "/dev/null", 1, mp3 + ": " + huge + ": File too large\n"},
        {{"--template", "-"}, "/dev/zero", 2, "vellumark-cli set: --template: -: File too large\n"},
        {{"--chapters", "-"},
         "/dev/zero",
         2,
         "vellumark-cli set: --chapters: -: " + tooLarge + "\n"},
        {{"--chapters", "/dev/zero"},
         "/dev/null",
         2,
         "vellumark-cli set: --chapters: /dev/zero: " + tooLarge + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<std::string> args = {"set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(mp3);
        const CliResult result = vellumark::test::runCliReading(args, dir, c.input);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(slurp(dir / mp3), original);
    }
}

TEST_F(SetCommand, FailuresAreReportedPerFileAndTheOthersAreSaved) {
    const std::string a = copy("mp3-kid3.mp3");
    const std::string b = copy("mp3-ffmpeg-cover.mp3");
    const std::string original = slurp(dir / a);

    CliResult result = set({"--cover", (fixtures / "README.md").string(), a, b});
    EXPECT_EQ(result.status, 1);
    const std::string problem =
        ": " + (fixtures / "README.md").string() + " is not a PNG or JPEG image.\n";
    // Each file reports the bad cover on its own line, in argument order, so the first failure
    // does not end the run.
    EXPECT_EQ(result.err, a + problem + b + problem);
    EXPECT_EQ(slurp(dir / a), original);

    // The missing file comes first, so the save of the second shows that the run went on. The
    // status is still 1 although one file was saved.
    result = set({"--set", "title=Saved", "missing.mp3", a});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "missing.mp3: No such file or directory\n");
    EXPECT_EQ(show({a})[0]["tags"]["title"], "Saved");
}

TEST_F(SetCommand, ManyFilesAreEditedEachOnceAndAFileNamedTwiceInTurn) {
    std::vector<std::string> files;
    for (const char* name :
         {"mp3-kid3.mp3", "mp3-ffmpeg-cover.mp3", "mp3-eyed3-v24.mp3", "m4a-ffmpeg-basic.m4a"})
        files.push_back(copy(name));
    // A second name for the first file. With the link and the repeated name, three arguments lead
    // to the same file, and comparing paths as text would miss one of them.
    fs::create_symlink(dir / files[0], dir / "link.mp3");
    // The growing cover makes every save a rewrite, and the same file comes three times.
    std::vector<std::string> args = {"--set", "title=Batch", "--cover",
                                     (fixtures / "cover-blue.jpg").string()};
    args.insert(args.end(), files.begin(), files.end());
    args.insert(args.end(), {files[0], "link.mp3"});
    const CliResult result = set(args);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // All turns write the same values, so this holds whichever of the three comes last.
    for (const Json& shown : show(files)) EXPECT_EQ(shown["tags"]["title"], "Batch");
}

TEST_F(SetCommand, DryRunPrintsTheChangesAndWritesNothing) {
    const std::string name = copy("mp3-lame-cbr-noxing.mp3");
    const std::string original = slurp(dir / name);
    // The album is set to the value it already has, so it gets no line in the output below.
    const CliResult result = set({"--dry-run", "--set", "title=Dry", "--set", "album=Lame Album",
                                  "--podcast", "--no-v1", name});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, name + "\n"
                                 "  title: \"Lame CBR\" -> \"Dry\"\n"
                                 "  isPodcast: false -> true\n"
                                 "  ID3v1 trailer: yes -> no\n");
    EXPECT_EQ(slurp(dir / name), original);
    // A dry run without edits says so, unlike a real save, which prints nothing.
    EXPECT_EQ(set({"--dry-run", name}).out, name + "\n  no changes\n");
}

TEST_F(SetCommand, ATemplateMovesTheShowFieldsAndLeavesTheEpisodeFields) {
    const std::string show = copy("mp3-eyed3-v24.mp3");
    const std::string mp3 = copy("mp3-kid3.mp3");
    const std::string m4a = copy("m4a-ffmpeg-faststart.m4a");
    const CliResult made =
        runCli({"template", "new", "--from", show, "-o", "show.podcasttemplate"}, dir);
    ASSERT_EQ(made.status, 0) << made.err;
    // Read before the template is applied, as the episode fields to compare with at the end. The
    // MP3 file uses its listed expected values for the same purpose.
    const Json before = show_(m4a);

    const CliResult applied =
        set({"--template", "show.podcasttemplate", "--set", "genre=Comedy", "--podcast", mp3, m4a});
    ASSERT_EQ(applied.status, 0) << applied.err;

    // The template was made from an MP3 file and is applied to an MP3 and an MP4 file, so the show
    // fields must carry over between the two formats.
    const Json source = expectedValues(show)["tags"];
    for (const std::string& file : {mp3, m4a}) {
        SCOPED_TRACE(file);
        const Json tags = show_(file)["tags"];
        // Show fields come from the template, --set overrides it, episode fields stay.
        EXPECT_EQ(tags["album"], source["album"]);
        EXPECT_EQ(tags["artist"], source["artist"]);
        EXPECT_EQ(tags["genre"], "Comedy");
        EXPECT_EQ(tags["isPodcast"], true);
        // Compares the picture's description, including size and digest, so the cover must arrive
        // unaltered.
        EXPECT_EQ(tags["artwork"], source["artwork"]);
    }
    // These would differ if the template carried the title or track of the episode it was made
    // from.
    EXPECT_EQ(show_(mp3)["tags"]["title"], expectedValues(mp3)["tags"]["title"]);
    EXPECT_EQ(show_(m4a)["tags"]["title"], before["tags"]["title"]);
    EXPECT_EQ(show_(m4a)["tags"]["track"], before["tags"]["track"]);
}
