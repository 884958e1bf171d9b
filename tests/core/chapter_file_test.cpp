#include "chapters/chapter_file.h"
#include "chapters/chapter_list.h"
#include "records/vellumark_error.h"
#include "test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace vellumark;
namespace fs = std::filesystem;
using test::bytesOf;
using test::TemporaryFolder;

namespace {

const Chapters chapters = {ChapterMark(0, std::nullopt, "Intro"),
                           ChapterMark(90'000, std::nullopt, "Interview")};

} // namespace

// The episode is known by what it is, not by how its path is spelt: a list written over it by
// any of its names would destroy it.
TEST(ChapterFile, NeverWritesOverTheEpisodeByAnyName) {
    TemporaryFolder folder;
    fs::create_directory(folder / "sub");
    const fs::path episode = folder / "ep.mp3";
    const Bytes audio = bytesOf("ID3-and-the-audio");
    test::writeFile(episode, audio);
    fs::create_hard_link(episode, folder / "link.mp3");
    fs::create_symlink("ep.mp3", folder / "symlink.mp3");

    for (const fs::path& target : {episode, folder / "sub" / ".." / "ep.mp3", fs::relative(episode),
                                   folder / "link.mp3", folder / "symlink.mp3"}) {
        SCOPED_TRACE(target.string());
        try {
            saveChapterFile(chapters, target, ChapterFormat::cue, episode);
            ADD_FAILURE() << "written over the episode";
        } catch (const VellumarkError& error) {
            EXPECT_EQ(error.message(),
                      "This is the episode the chapters come from; choose another file.");
        }
        EXPECT_EQ(test::readFile(target), audio);
        EXPECT_THROW(checkNotTheEpisode(target, episode), VellumarkError);
    }

    // Another file, even with the same bytes, and a new name are written; the CUE sheet names
    // the episode.
    test::writeFile(folder / "copy.mp3", audio);
    for (const fs::path& target : {folder / "copy.mp3", folder / "sub" / "new.cue"}) {
        SCOPED_TRACE(target.string());
        saveChapterFile(chapters, target, ChapterFormat::cue, episode);
        EXPECT_EQ(test::readFile(target),
                  bytesOf(ChapterList::render(chapters, ChapterFormat::cue, "ep.mp3")));
    }
    EXPECT_EQ(test::readFile(episode), audio);
}
