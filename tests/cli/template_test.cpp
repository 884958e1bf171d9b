/*
 * Checks `template new`, which makes a template from an episode's tags, and `template show`, which
 * prints a template as text or JSON. Templates made by the command are decoded with
 * Template::decode and compared with the expected listings, while hand-written ones test how
 * `show` treats unusual content. The fixture's temporary folder holds the files the tests write,
 * and some tests count its entries to prove that nothing extra was left there. Failures on a file
 * must give status 1 and a "path: reason" line, and usage mistakes status 2.
 */
#include "cli_runner.h"
#include "sha256.h"
#include "template/template.h"
#include "test_support.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Json = nlohmann::json;
using vellumark::Bytes;
using vellumark::Template;
using vellumark::test::CliResult;
using vellumark::test::runCli;
using vellumark::test::slurp;

namespace {

const fs::path fixtures = VELLUMARK_FIXTURES;

// The listing is found by stem: "m4a-mutagen.m4a" reads expected/m4a-mutagen.json. Samples that
// differ in extension alone would therefore share one listing.
Json expectedTags(const std::string& fixture) {
    const Json file =
        Json::parse(slurp(fixtures / "expected" / (fs::path(fixture).stem().string() + ".json")));
    return file.at("tags");
}

// Goes through the library's decoder, so a test can look at single members instead of the
// command's printed form.
Template decoded(const std::string& document) {
    return Template::decode(vellumark::test::bytesOf(document));
}

class TemplateCommand : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& content) const {
        const fs::path path = dir / name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed to the command. An existing file of that name is
        // truncated.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // A file of `size` bytes that takes no room on disk.
    std::string sparse(const std::string& name, std::uintmax_t size) const {
        // Created empty and closed first, because resize_file needs an existing file; growing it
        // then adds a hole that reads as zeros.
        const std::string path = write(name, "");
        fs::resize_file(path, size);
        return path;
    }

    // Must stay declared before `dir`, which is initialised from it.
    vellumark::test::TemporaryFolder folder;
    const fs::path dir = folder.path();
};

} // namespace

// The episodes' values come from the files' expected listings, written by other tools.
TEST_F(TemplateCommand, NewTakesTheShowFieldsOfAnEpisodeAndShowJsonGivesThemBack) {
    struct Case {
        std::string fixture;
        // Without a value, `--name` is left off and the command has to choose the name itself.
        std::optional<std::string> name;
        std::string expectedName;
    };
    // The last name contains a slash, which must come back unchanged: the name is stored text and
    // plays no part in the output path.
    const std::vector<Case> cases = {
        {"mp3-eyed3-v24.mp3", std::nullopt, "Eye Album"},       // named after the album
        {"mp3-ffmpeg-cover.mp3", std::nullopt, "New Template"}, // no album
        {"m4a-mutagen.m4a", "Tech / Weekly", "Tech / Weekly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string out = (dir / (c.fixture + ".podcasttemplate")).string();
        std::vector<std::string> args = {"template", "new", "--from", c.fixture, "-o", out};
        if (c.name) args.insert(args.end(), {"--name", *c.name});
        const CliResult made = runCli(args);
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(made.out, "");
        EXPECT_EQ(made.err, "");

        const CliResult shown = runCli({"template", "show", "--json", out});
        ASSERT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(shown.out, slurp(out)); // the file is already in the written layout
        const Template read = decoded(shown.out);

        const Json tags = expectedTags(c.fixture);
        // Builds what the template should hold: non-empty string tags that do not belong to a
        // single episode. Values of other types, such as the artwork object and the isPodcast
        // flag, are skipped here and checked separately below.
        std::map<std::string, std::string> fields;
        for (const auto& [key, value] : tags.items())
            if (value.is_string() && !value.get<std::string>().empty() &&
                !Template::isEpisodeField(key))
                fields[key] = value.get<std::string>();
        EXPECT_EQ(read.name, c.expectedName);
        EXPECT_EQ(read.fields, fields);
        // A true flag is carried over, but false in the episode leaves the template's flag unset,
        // not set to false.
        EXPECT_EQ(read.isPodcast,
                  tags.at("isPodcast").get<bool>() ? std::optional<bool>(true) : std::nullopt);
        // Stops here when there is no artwork, as the lines below dereference the optional.
        ASSERT_TRUE(read.artwork.has_value());
        EXPECT_EQ(read.artwork->mime, tags.at("artwork").at("mime"));
        // The listing holds a digest of the picture, not its bytes, so the decoded bytes are
        // hashed for the comparison.
        EXPECT_EQ(vellumark::cli::sha256Hex(read.artwork->bytes()),
                  tags.at("artwork").at("sha256"));
    }
}

TEST_F(TemplateCommand, NewReplacesAnExistingFileWholeAndKeepsItsPermissions) {
    // The old content is not JSON, so any of it left behind after the new text would make decoding
    // fail.
    const std::string out = write("show.podcasttemplate", std::string(5000, 'x'));
    // Owner-only access is narrower than the usual mode of a new file, so a replacement that did
    // not copy the old permissions would show up.
    fs::permissions(out, fs::perms::owner_read | fs::perms::owner_write);

    const CliResult made = runCli({"template", "new", "--from", "mp3-kid3.mp3", "-o", out});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(decoded(slurp(out)).name, "Kid Album");
    EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // No hidden working file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(TemplateCommand, NewFailuresNameTheFileAndWriteNothing) {
    const std::string notAudio = write("notes.m4a", "not an mp4 container");
    const std::string episode = (dir / "episode.mp3").string();
    // A copy, because the last case names the episode as its own output; the shared sample is
    // never put at risk.
    fs::copy_file(fixtures / "mp3-kid3.mp3", episode);
    const std::string out = (dir / "out.podcasttemplate").string();

    struct Case {
        // `failing` is the path the message must name: the input when reading fails, the output
        // when writing does.
        std::string from, output, failing, reason;
    };
    const std::vector<Case> cases = {
        {"missing.mp3", out, "missing.mp3", "No such file or directory"},
        {notAudio, out, notAudio, "This file is named like an M4A but is not an MP4 container."},
        {"mp3-kid3.mp3", (dir / "no" / "t").string(), (dir / "no" / "t").string(),
         "No such file or directory"},
        {"mp3-kid3.mp3", dir.string(), dir.string(), "Is a directory"},
        {episode, episode, episode,
         "This is the episode the template is made from; choose another file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.output);
        const CliResult result = runCli({"template", "new", "--from", c.from, "-o", c.output});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.failing + ": " + c.reason + "\n");
        EXPECT_FALSE(fs::exists(out));
    }
    EXPECT_EQ(slurp(episode), slurp(fixtures / "mp3-kid3.mp3"));
    // The two entries are notes.m4a and episode.mp3, written above; a partial or working file
    // would make a third.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

TEST_F(TemplateCommand, ShowListsWhatTheTemplateSetsInCatalogueOrder) {
    // Written by hand: unsorted, episode field included, an empty value, the flag off, and
    // artwork whose type is found from its bytes.
    const std::string path = write("hand.podcasttemplate", R"({
        "name": "Weekly\nEdition",
        "fields": {"genre": "", "album": "The Show", "title": "Pilot", "artist": "Ana",
                   "isPodcast": false, "unknown": "x"},
        "artwork": {"base64": "iVBORw0KGgo="},
        "format": "vellumark-template"
    })");

    const CliResult text = runCli({"template", "show", path});
    ASSERT_EQ(text.status, 0) << text.err;
    // A line break in the name continues under the value column. The unknown field is dropped, an
    // empty value is shown as "(empty)", and the flag, being set to false, is listed as "no". The
    // 12 base64 characters with one pad stand for 12 × 3 / 4 − 1 = 8 bytes.
    EXPECT_EQ(text.out, "Name:            Weekly\n"
                        "                 Edition\n"
                        "Title:           Pilot\n"
                        "Artist:          Ana\n"
                        "Podcast (album): The Show\n"
                        "Genre:           (empty)\n"
                        "Podcast episode: no\n"
                        "Artwork:         image/png, 8 bytes\n");

    const CliResult json = runCli({"template", "show", "--json", path});
    ASSERT_EQ(json.status, 0) << json.err;
    // Both sides are parsed, so layout and key order do not matter. The output gains `mime` and
    // `version`, which the hand-written file lacks, and loses the unknown field.
    EXPECT_EQ(Json::parse(json.out), Json::parse(R"({
        "artwork": {"base64": "iVBORw0KGgo=", "mime": "image/png"},
        "fields": {"album": "The Show", "artist": "Ana", "genre": "", "isPodcast": false,
                   "title": "Pilot"},
        "format": "vellumark-template", "name": "Weekly\nEdition", "version": 1})"));
    EXPECT_NE(json.out.find("\"image/png\""), std::string::npos); // "/" is not escaped
}

TEST_F(TemplateCommand, ShowFailuresGoToStandardErrorWithThePath) {
    struct Case {
        std::string path, reason;
    };
    const std::vector<Case> cases = {
        {write("other.json", R"({"format": "something-else", "name": "x"})"),
         "This is not a Vellumark template."},
        {write("array.json", "[1, 2]"), "This is not a Vellumark template."},
        {write("broken.podcasttemplate", "{\n  \"name\": ,\n}"),
         "This file is not valid JSON (line 2, column 11)."},
        {write("empty.podcasttemplate", ""), "This file is not valid JSON (line 1, column 1)."},
        {"mp3-kid3.mp3", "This file is not valid JSON (line 1, column 1)."},
        {(dir / "missing.podcasttemplate").string(), "No such file or directory"},
        {dir.string(), "Is a directory"},
        // Refused by its size before a byte is read, as a device is at the limit.
        {sparse("huge.podcasttemplate", std::uintmax_t{200} << 20), "File too large"},
        {"/dev/zero", "File too large"},
    };
    for (const Case& c : cases) {
        // Both forms must fail alike: unlike `show --json` for audio files, the JSON form puts no
        // error object on standard output.
        for (const char* json : {"", "--json"}) {
            SCOPED_TRACE(c.path + " " + json);
            std::vector<std::string> args = {"template", "show", c.path};
            // The empty string stands for the text form and must not be passed on as an argument.
            if (*json) args.push_back(json);
            const CliResult result = runCli(args);
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err, c.path + ": " + c.reason + "\n");
        }
    }
}

TEST(TemplateUsage, CommandLineMistakesExitWithTwo) {
    // `new` needs both `--from` and `-o`, so each is left out once; the other cases lack or
    // misspell a subcommand, lack a file, or use an unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {"template"},
        {"template", "make"},
        {"template", "new", "--from", "mp3-kid3.mp3"},
        {"template", "new", "-o", "x.podcasttemplate"},
        {"template", "show"},
        {"template", "show", "--colour", "x.podcasttemplate"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        const CliResult result = runCli(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err, "");
    }
}
