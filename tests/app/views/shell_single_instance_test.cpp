// Two real programs: a later launch hands its files to the running one and exits.
#include "../model/model_test_files.h"
#include "single_instance.h"
#include "template/template_file.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vellumark::test {
namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(VELLUMARK_APP).empty()) GTEST_SKIP() << "vellumark is not built";
        std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all);
        environment.insert("XDG_RUNTIME_DIR", qtPath(runtime.path()));
        environment.insert("XDG_DATA_HOME", qtPath(data.path()));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    }

    void TearDown() override {
        for (auto& process : running) {
            process->kill();
            process->waitForFinished();
        }
    }

    QString socketPath() const { return qtPath(runtime / "vellumark.socket"); }

    QProcess& start(const QStringList& arguments) {
        running.push_back(std::make_unique<QProcess>());
        QProcess& process = *running.back();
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
        ASSERT_TRUE(later.waitForFinished(10000));
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later.exitCode(), 0) << later.readAllStandardError().toStdString();
    }

    bool appearsSoon(const std::filesystem::path& path) {
        return QTest::qWaitFor([&] { return std::filesystem::exists(path); }, 10000);
    }

    TemporaryFolder runtime;
    TemporaryFolder data;
    TemporaryFolder folder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    std::vector<std::unique_ptr<QProcess>> running;
};

TEST_F(SingleInstanceTest, LaterLaunchHandsItsFilesToTheRunningProgram) {
    QProcess& first = startFirst();
    struct stat socketStatus {};
    ASSERT_EQ(::stat(QFile::encodeName(socketPath()).constData(), &socketStatus), 0);
    EXPECT_EQ(socketStatus.st_mode & 077, 0u) << "no one else may connect";

    saveTemplate(Template("Handed Over"), folder / "show.podcasttemplate");
    sampleMP3(folder, "episode.mp3");
    // Relative paths: the later launch makes them absolute in its own folder.
    launchAndExpectHandOver({"show.podcasttemplate", "episode.mp3"});

    EXPECT_TRUE(appearsSoon(data / "Vellumark" / "Templates" / "Handed Over.podcasttemplate"));
    const auto recent = data / "recently-used.xbel";
    ASSERT_TRUE(appearsSoon(recent));
    const Bytes list = readFile(recent);
    EXPECT_NE(QByteArray(reinterpret_cast<const char*>(list.data()), qsizetype(list.size()))
                  .indexOf("episode.mp3"),
              -1);
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(SingleInstanceTest, SocketLeftByACrashedProgramIsTakenOver) {
    QProcess& crashed = startFirst();
    crashed.kill();
    crashed.waitForFinished();
    ASSERT_TRUE(QFile::exists(socketPath())) << "the crash leaves its socket behind";

    QProcess& next = startFirst(); // would hand over to nobody and fail if it did not take over
    EXPECT_EQ(next.state(), QProcess::Running);
    sampleMP3(folder, "after-crash.mp3");
    launchAndExpectHandOver({"after-crash.mp3"});
    ASSERT_TRUE(appearsSoon(data / "recently-used.xbel"));
}

TEST(AbsolutePathsTest, ArgumentsBecomeAbsolutePaths) {
    const QString here = QDir::currentPath();
    EXPECT_EQ(absolutePaths({"a.mp3", "/abs/b.m4a", "file:///abs/c%20d.mp3"}),
              (QStringList{here + "/a.mp3", "/abs/b.m4a", "/abs/c d.mp3"}));
}

} // namespace
} // namespace vellumark::test
