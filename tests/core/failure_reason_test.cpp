// The one sentence a person sees for any failure, the same for open and save.
#include "records/failure_reason.h"
#include "records/save_failure.h"
#include "records/vellumark_error.h"
#include "tagged_file/tagged_file.h"
#include "test_support.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

using namespace vellumark;
using namespace vellumark::test;

namespace {

std::string reasonOf(const std::function<void()>& failing) {
    try {
        failing();
    } catch (const std::exception& error) {
        return failureReason(error);
    }
    return "(no failure)";
}

} // namespace

TEST(FailureReason, EachKindOfFailureReadsAsOneSentence) {
    const std::string noSuchFile = std::generic_category().message(ENOENT);
    EXPECT_EQ(reasonOf([] { throw VellumarkError("This is not a Vellumark template."); }),
              "This is not a Vellumark template.");
    EXPECT_EQ(reasonOf([] { throw std::system_error(ENOENT, std::generic_category(), "/a/b"); }),
              noSuchFile);
    EXPECT_EQ(reasonOf([] { throw std::runtime_error("plain"); }), "plain");

    TemporaryFolder folder;
    const auto missing = folder / "missing.mp3";
    // Opening names nothing but the reason: the caller puts the file's name in front.
    EXPECT_EQ(reasonOf([&] { (void)TaggedFile::open(missing); }), noSuchFile);
    // Saving names the step and the place, since the file itself was just read.
    const TaggedFile file = TaggedFile::read(bytesOf("not much of an mp3"), "ep.mp3");
    EXPECT_EQ(reasonOf([&] { file.save(missing); }),
              "Could not open " + missing.string() + ": " + noSuchFile);
    try {
        file.save(missing);
    } catch (const SaveFailure& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
    }
}

// Told after the file's name, a save's sentence names its step and any other place, but not the
// file again, whichever name the save used for it.
TEST(FailureReason, AfterTheFileNameTheFileIsNotNamedAgain) {
    TemporaryFolder folder;
    writeFile(folder / "ep.mp3", bytesOf("audio"));
    std::filesystem::create_symlink(folder / "ep.mp3", folder / "link.mp3");
    const std::filesystem::path real = std::filesystem::canonical(folder / "ep.mp3");
    const std::string denied = std::generic_category().message(EACCES);
    const auto saveFailure = [](const std::string& step) {
        const std::error_code code(EACCES, std::generic_category());
        return SaveFailure(code, step + ": " + code.message());
    };

    struct Case {
        std::string sentence; // as a save tells it
        std::filesystem::path file;
        std::string expected;
    };
    const std::string folderText = folder.path().string();
    const std::vector<Case> cases = {
        {"Could not open " + (folder / "ep.mp3").string(), folder / "ep.mp3",
         "Could not open the file: " + denied},
        // A link is replaced at its target's real path.
        {"Could not replace " + real.string(), folder / "link.mp3",
         "Could not replace the file: " + denied},
        {"Could not undo an interrupted save of " + (folder / "ep.mp3").string(), folder / "ep.mp3",
         "Could not undo an interrupted save of the file: " + denied},
        // Not yet created: the name given is still recognised.
        {"Could not open " + (folder / "new.mp3").string(), folder / "new.mp3",
         "Could not open the file: " + denied},
        // Other places stay named.
        {"Could not write a temporary file in " + folderText, folder / "ep.mp3",
         "Could not write a temporary file in " + folderText + ": " + denied},
        {"Could not open " + (folder / "other.mp3").string(), folder / "ep.mp3",
         "Could not open " + (folder / "other.mp3").string() + ": " + denied},
        {"Could not open " + (folder / "xep.mp3").string(), "ep.mp3",
         "Could not open " + (folder / "xep.mp3").string() + ": " + denied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence);
        EXPECT_EQ(failureReason(saveFailure(c.sentence), c.file), c.expected);
    }

    // A relative name, as the command line passes it, against the absolute path a save used.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    EXPECT_EQ(failureReason(saveFailure("Could not replace " + real.string()), "ep.mp3"),
              "Could not replace the file: " + denied);
    std::filesystem::current_path(before);

    // Failures that are not a save's keep their sentence.
    EXPECT_EQ(failureReason(VellumarkError("Not an MP3 or MP4 file."), folder / "ep.mp3"),
              "Not an MP3 or MP4 file.");
    EXPECT_EQ(failureReason(
                  std::system_error(EACCES, std::generic_category(), (folder / "ep.mp3").string()),
                  folder / "ep.mp3"),
              denied);

    // A real save that fails at its first step.
    const TaggedFile file = TaggedFile::read(bytesOf("not much of an mp3"), "ep.mp3");
    try {
        file.save(folder / "missing.mp3");
        ADD_FAILURE() << "saved a missing file";
    } catch (const SaveFailure& error) {
        EXPECT_EQ(failureReason(error, folder / "missing.mp3"),
                  "Could not open the file: " + std::generic_category().message(ENOENT));
    }
}
