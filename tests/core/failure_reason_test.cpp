// The one sentence a person sees for any failure, the same for open and save.
#include "records/failure_reason.h"
#include "records/save_failure.h"
#include "records/vellumark_error.h"
#include "tagged_file/tagged_file.h"
#include "test_support.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <stdexcept>
#include <system_error>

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
