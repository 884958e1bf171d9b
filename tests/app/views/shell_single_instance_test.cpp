// Two real programs: a later launch hands its files to the running one and exits.
#include "../model/model_test_files.h"
#include "shell/single_instance.h"
#include "template/template_file.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumark::test {
namespace {

namespace fs = std::filesystem;

// Starts the built program as separate processes whose runtime, data and working folders are
// temporary, so the user's own instance and data stay out of it. A first launch is probed until
// its socket accepts connections; later launches must then exit by themselves. What the running
// program did is judged from outside, by the files that appear in its data folder. Tests without a
// runtime folder must call withoutRuntimeFolder before starting anything, because it changes both
// the environment and the expected socket path.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(VELLUMARK_APP).empty()) GTEST_SKIP() << "vellumark is not built";
        // Replaces the folder's mode with 0700, so that it can count as private to this user.
        std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
        environment.insert("XDG_RUNTIME_DIR", qtPath(runtime.path()));
        environment.insert("XDG_DATA_HOME", qtPath(data.path()));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    }

    void TearDown() override {
        // Processes are killed and waited for here, before the members are destroyed and the
        // temporary folders go.
        for (auto& process : running) {
            process->kill();
            process->waitForFinished();
        }
    }

    QString socketPath() const { return qtPath(socketFolder / "vellumark.socket"); }

    // As on a machine without $XDG_RUNTIME_DIR: Qt looks for runtime-<user> in the temporary
    // folder (tmp here), and finds a folder of another user there or, without root, a file.
    void withoutRuntimeFolder() {
        environment.remove("XDG_RUNTIME_DIR");
        environment.insert("TMPDIR", qtPath(tmp.path()));
        const fs::path qtRuntime =
            tmp / ("runtime-" + std::string(::getpwuid(::geteuid())->pw_name));
        if (::geteuid() == 0) {
            fs::create_directory(qtRuntime);
            fs::permissions(qtRuntime, fs::perms::owner_all);
            ASSERT_EQ(::chown(qtRuntime.c_str(), 65534, 65534), 0);
        } else {
            writeFile(qtRuntime, bytesOf("not a folder"));
        }
        socketFolder = tmp / ("vellumark-" + std::to_string(::geteuid()));
    }

    // Searches the whole tree by file type, so a socket under an unexpected name is found too.
    std::vector<fs::path> socketsIn(const fs::path& top) const {
        std::vector<fs::path> sockets;
        for (const auto& entry : fs::recursive_directory_iterator(top))
            if (entry.is_socket()) sockets.push_back(entry.path());
        return sockets;
    }

    QProcess& start(const QStringList& arguments) {
        // Holding the processes through pointers keeps the returned references valid when the
        // vector grows.
        running.push_back(std::make_unique<QProcess>());
        QProcess& process = *running.back();
        // Environment and working folder take effect at start, so they are set before it.
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(qtPath(folder.path()));
        process.start(VELLUMARK_APP, arguments);
        EXPECT_TRUE(process.waitForStarted());
        return process;
    }

    // Starts the program that keeps running, and waits until it listens.
    QProcess& startFirst() {
        QProcess& first = start({});
        const bool listening = QTest::qWaitFor(
            [&] {
                // A connection that succeeds proves more than the socket file, which can outlive
                // its program. The probe sends nothing and closes. Each try waits up to 100 ms,
                // with about ten seconds in all.
                QLocalSocket probe;
                probe.connectToServer(socketPath());
                return probe.waitForConnected(100);
            },
            10000);
        EXPECT_TRUE(listening) << first.readAllStandardError().toStdString();
        return first;
    }

    // A later launch: it must hand over and exit 0 on its own.
    void launchAndExpectHandOver(const QStringList& arguments) {
        QProcess& later = start(arguments);
        // A launch that opened its own window instead would keep running and fail at this limit.
        ASSERT_TRUE(later.waitForFinished(10000));
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
    }

    bool appearsSoon(const std::filesystem::path& path) {
        return QTest::qWaitFor([&] { return std::filesystem::exists(path); }, 10000);
    }

    TemporaryFolder runtime;
    TemporaryFolder tmp;
    // Initialised from runtime, so it must be declared after it. It names the folder where the
    // socket is expected.
    fs::path socketFolder = runtime.path();
    TemporaryFolder data;
    TemporaryFolder folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::vector<std::unique_ptr<QProcess>> running;
};

TEST_F(SingleInstanceTest, LaterLaunchHandsItsFilesToTheRunningProgram) {
    QProcess& first = startFirst();
    struct stat socketStatus {};
    ASSERT_EQ(::stat(QFile::encodeName(socketPath()).constData(), &socketStatus), 0);
    // The mask 077 selects the permissions of group and others, all of which must be off.
    EXPECT_EQ(socketStatus.st_mode & 077, 0u) << "no one else may connect";

    saveTemplate(Template("Handed Over"), folder / "show.podcasttemplate");
    sampleMP3(folder, "episode.mp3");
    // Relative paths: the later launch makes them absolute in its own folder.
    launchAndExpectHandOver({"show.podcasttemplate", "episode.mp3"});

    // The stored file is named after the template inside, "Handed Over", and not after
    // show.podcasttemplate.
    EXPECT_TRUE(appearsSoon(data / "Vellumark" / "Templates" / "Handed Over.podcasttemplate"));
    const auto recent = data / "recently-used.xbel";
    // The recent-files list is the trace by which another process can see that the episode was
    // opened.
    ASSERT_TRUE(appearsSoon(recent));
    const Bytes list = readFile(recent);
    // The bytes carry no terminator, so their length is passed along; indexOf gives -1 when the
    // name is absent.
    EXPECT_NE(QByteArray(reinterpret_cast<const char*>(list.data()), qsizetype(list.size()))
                  .indexOf("episode.mp3"),
              -1);
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(SingleInstanceTest, SocketLeftByACrashedProgramIsTakenOver) {
    QProcess& crashed = startFirst();
    // On Unix this sends SIGKILL, so the program has no chance to remove its socket.
    crashed.kill();
    crashed.waitForFinished();
    ASSERT_TRUE(QFile::exists(socketPath())) << "the crash leaves its socket behind";

    QProcess& next = startFirst(); // would hand over to nobody and fail if it did not take over
    EXPECT_EQ(next.state(), QProcess::Running);
    sampleMP3(folder, "after-crash.mp3");
    launchAndExpectHandOver({"after-crash.mp3"});
    ASSERT_TRUE(appearsSoon(data / "recently-used.xbel"));
}

TEST_F(SingleInstanceTest, WithoutARuntimeFolderTheSocketIsInAPrivateFolderOfOurOwn) {
    withoutRuntimeFolder();
    startFirst();
    // Comparing the entire list also rules out a second socket elsewhere in the temporary folder.
    EXPECT_EQ(socketsIn(tmp.path()), std::vector<fs::path>{socketFolder / "vellumark.socket"})
        << "never a shared name such as " << tmp / "vellumark.socket";
    struct stat folderStatus {};
    // lstat does not follow links, so a link to a proper folder would fail the next check.
    ASSERT_EQ(::lstat(socketFolder.c_str(), &folderStatus), 0);
    EXPECT_TRUE(S_ISDIR(folderStatus.st_mode));
    EXPECT_EQ(folderStatus.st_uid, ::geteuid());
    EXPECT_EQ(folderStatus.st_mode & 07777, 0700u);

    sampleMP3(folder, "episode.mp3");
    launchAndExpectHandOver({"episode.mp3"});
    EXPECT_TRUE(appearsSoon(data / "recently-used.xbel"));
}

TEST_F(SingleInstanceTest, WithoutAnyPrivateFolderEveryLaunchRunsAloneAndSaysSoOnce) {
    withoutRuntimeFolder();
    // A regular file takes the name. This must follow withoutRuntimeFolder, which sets
    // socketFolder to that path.
    writeFile(socketFolder, bytesOf("in the way")); // the folder of our own cannot be made
    const QByteArray notice = "no folder that only you can reach";
    auto startAlone = [&](const QStringList& arguments) -> QProcess& {
        QProcess& process = start(arguments);
        QByteArray errors;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Reading empties the process's buffer, so the pieces are collected; the notice
                // may arrive split over two reads.
                errors += process.readAllStandardError();
                return errors.contains(notice) || process.state() != QProcess::Running;
            },
            10000));
        // Gives a second copy of the notice time to arrive, so that the count of exactly one means
        // something.
        QTest::qWait(300);
        errors += process.readAllStandardError();
        EXPECT_EQ(errors.count(notice), 1) << errors.toStdString();
        EXPECT_EQ(process.state(), QProcess::Running) << "it opens its own window";
        return process;
    };
    startAlone({});
    sampleMP3(folder, "episode.mp3");
    // The first program is still running, so staying up here shows that this launch did not hand
    // its file over.
    startAlone({"episode.mp3"});
    EXPECT_TRUE(socketsIn(tmp.path()).empty()) << "nothing listens on a shared name";
}

TEST(AbsolutePathsTest, ArgumentsBecomeAbsolutePaths) {
    const QString here = QDir::currentPath();
    // A relative name is joined to the current folder, an absolute path stays as it is, and a file
    // URL loses its scheme and has %20 decoded to a space.
    EXPECT_EQ(absolutePaths({"a.mp3", "/abs/b.m4a", "file:///abs/c%20d.mp3"}),
              (QStringList{here + "/a.mp3", "/abs/b.m4a", "/abs/c d.mp3"}));
}

} // namespace
} // namespace vellumark::test
