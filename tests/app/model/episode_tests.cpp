/*
 * Runs Episode against audio files in a temporary folder. An Episode holds a working copy of tags
 * and save choices beside file(), the contents last read from disk; setters alter only the working
 * copy, and isDirty() compares the two. save() writes the working copy and then refreshes file(),
 * so the save tests reopen the path with TaggedFile::open and check that separate reading too.
 * Announcements are counted by lambdas connected to the changed signal, which makes the point of
 * connection part of what a test measures.
 */
#include "model/episode.h"
#include "model_test_files.h"
#include "records/vellumark_error.h"

#include <QDir>
#include <gtest/gtest.h>
#include <system_error>

namespace vellumark {
namespace {

using test::qtPath;

class EpisodeTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so names like ep.mp3 can be reused; copy_file
    // would throw if the target already existed.
    test::TemporaryFolder folder;
};

TEST_F(EpisodeTest, StartsCleanWithTheFileTags) {
    const QString path = test::sampleMP3(folder, "ep.mp3");
    Episode episode(path);
    EXPECT_FALSE(episode.id().isNull());
    EXPECT_EQ(episode.url(), path);
    EXPECT_EQ(episode.fileName(), "ep.mp3");
    EXPECT_EQ(episode.tags(), episode.file().tags);
    EXPECT_FALSE(episode.tags().title.empty());
    EXPECT_FALSE(episode.error());
    EXPECT_FALSE(episode.isDirty());

    // A relative path is made absolute by prefixing the current folder, without resolving dots:
    // from /build, ../tmp/ep.mp3 becomes /build/../tmp/ep.mp3.
    const QString relative = QDir::current().relativeFilePath(path);
    EXPECT_EQ(Episode(relative).url(), QDir::currentPath() + "/" + relative);
}

TEST_F(EpisodeTest, FilesThatCannotBeReadMakeNoEpisode) {
    // A file that cannot be opened gives a system error, while one that opens but has unusable
    // contents gives a VellumarkError.
    EXPECT_THROW(Episode(qtPath(folder / "missing.mp3")), std::system_error);
    test::writeFile(folder / "bad.m4a", test::bytesOf("not audio at all"));
    EXPECT_THROW(Episode(qtPath(folder / "bad.m4a")), VellumarkError);
}

TEST_F(EpisodeTest, DirtinessComparesWithTheFileAndEveryChangeIsAnnounced) {
    Episode episode(test::sampleMP3(folder, "ep.mp3"));
    int changes = 0;
    QObject::connect(&episode, &Episode::changed, [&] { ++changes; });

    episode.setWriteV1(!episode.writeV1());
    EXPECT_TRUE(episode.isDirty());
    // Toggling back makes the episode clean again, which a flag set on every edit would not do.
    episode.setWriteV1(!episode.writeV1());
    EXPECT_FALSE(episode.isDirty());

    Tags edited = episode.tags();
    edited.title = "Edited";
    episode.setTags(edited);
    EXPECT_TRUE(episode.isDirty());
    episode.setTags(edited); // the same value again: no change
    episode.setTags(episode.file().tags);
    EXPECT_FALSE(episode.isDirty());

    episode.setError(QString("failed"));
    episode.setError(QString("failed"));
    // Two trailer toggles, two real tag changes and one new error make 5; the repeated tags and
    // the repeated error add nothing.
    EXPECT_EQ(changes, 5);
}

TEST_F(EpisodeTest, SaveWritesTheWorkingCopyAndReadsTheFileBack) {
    for (const auto& path :
         {test::sampleMP3(folder, "ep.mp3"), test::sampleM4A(folder, "ep.m4a")}) {
        SCOPED_TRACE(path.toStdString());
        Episode episode(path);
        Tags edited = episode.tags();
        edited.title = "A new title";
        episode.setTags(edited);
        episode.setError(QString("an earlier failure"));
        // The opposite of the file's present state, so the later check passes only if the save
        // really changed the trailer. The M4A sample has no ID3 part and skips this.
        const bool trailer = !episode.writeV1();
        if (episode.file().id3) episode.setWriteV1(trailer);
        // Connected after the edits, so only the save is counted: new file contents and a cleared
        // error together give a single announcement.
        int changes = 0;
        QObject::connect(&episode, &Episode::changed, [&] { ++changes; });

        episode.save();

        EXPECT_FALSE(episode.isDirty());
        EXPECT_FALSE(episode.error());
        EXPECT_EQ(changes, 1);
        const TaggedFile onDisk = TaggedFile::open(QFile::encodeName(path).toStdString());
        EXPECT_EQ(onDisk, episode.file());
        EXPECT_EQ(onDisk.tags.title, "A new title");
        if (onDisk.id3) {
            EXPECT_EQ(onDisk.id3->hasV1, trailer);
        }
    }
}

TEST_F(EpisodeTest, TheChapterTrackChoiceFollowsTheFileAndIsSaved) {
    const auto withTrack = folder / "track.m4b";
    std::filesystem::copy_file(
        std::filesystem::path(VELLUMARK_TEST_DATA) / "m4b-ffmpeg-qtchapters.m4b", withTrack);
    EXPECT_TRUE(Episode(qtPath(withTrack)).writeQuickTimeChapters());

    const QString path = test::sampleM4A(folder, "ep.m4a");
    Episode episode(path);
    EXPECT_FALSE(episode.writeQuickTimeChapters());
    EXPECT_FALSE(Episode(test::sampleMP3(folder, "ep.mp3")).writeQuickTimeChapters());

    episode.setWriteQuickTimeChapters(true);
    EXPECT_TRUE(episode.isDirty());
    episode.revert();
    EXPECT_FALSE(episode.writeQuickTimeChapters());
    EXPECT_FALSE(episode.isDirty());

    Tags edited = episode.tags();
    edited.chapters = {ChapterMark{0, std::nullopt, "Opening"},
                       ChapterMark{1000, std::nullopt, "Middle"}};
    episode.setTags(edited);
    // The revert above cleared this choice, so it has to be set again before saving.
    episode.setWriteQuickTimeChapters(true);
    episode.save();

    const TaggedFile onDisk = TaggedFile::open(QFile::encodeName(path).toStdString());
    // Stops the test here if the track is absent, because the next lines dereference it.
    ASSERT_TRUE(onDisk.mp4 && onDisk.mp4->quickTimeChapters);
    ASSERT_EQ(onDisk.mp4->quickTimeChapters->size(), 2u);
    EXPECT_EQ((*onDisk.mp4->quickTimeChapters)[1].title, "Middle");
    // Read back with a track, the choice stays on and the episode is clean.
    EXPECT_TRUE(episode.writeQuickTimeChapters());
    EXPECT_FALSE(episode.isDirty());
}

TEST_F(EpisodeTest, AnUntickedChapterTrackIsRemovedOnlyFromAFileThatHasOne) {
    const auto withTrack = folder / "track.m4b";
    std::filesystem::copy_file(
        std::filesystem::path(VELLUMARK_TEST_DATA) / "m4b-ffmpeg-qtchapters.m4b", withTrack);
    const QString plain = test::sampleM4A(folder, "plain.m4a");
    using Track = SaveOptions::QuickTimeChapters;
    struct Case {
        QString path;
        bool tick;
        Track saved;
    };
    // A ticked choice gives write for either file. An unticked one gives remove only where a track
    // exists and keep otherwise. The loop never calls save(), so both files stay as they were for
    // their second case.
    const Case cases[] = {
        {qtPath(withTrack), false, Track::remove},
        {qtPath(withTrack), true, Track::write},
        {plain, false, Track::keep},
        {plain, true, Track::write},
    };
    for (const Case& c : cases) {
        Episode episode(c.path);
        episode.setWriteQuickTimeChapters(c.tick);
        EXPECT_EQ(episode.saveJob().options.quickTimeChapters, c.saved)
            << c.path.toStdString() << " ticked " << c.tick;
    }
}

TEST_F(EpisodeTest, AFailedSaveKeepsTheEpisodeAsItWas) {
    const QString path = test::sampleMP3(folder, "ep.mp3");
    Episode episode(path);
    Tags edited = episode.tags();
    edited.title = "Unsaved";
    episode.setTags(edited);
    // Taken by value before the failing save, so a file() that was altered halfway would show up
    // as a difference.
    const TaggedFile before = episode.file();
    // With its file gone, the save has nothing to work on and must throw.
    std::filesystem::remove(folder / "ep.mp3");

    EXPECT_THROW(episode.save(), std::exception);
    EXPECT_TRUE(episode.isDirty());
    EXPECT_EQ(episode.file(), before);
    EXPECT_EQ(episode.tags().title, "Unsaved");
}

} // namespace
} // namespace vellumark
