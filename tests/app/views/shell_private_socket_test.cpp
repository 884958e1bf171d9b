// The hand-over socket lives only in a folder that is this user's alone, and a launch tells a
// listener run by another user nothing.
#include "../model/model_test_files.h"
#include "platform/private_folder.h"
#include "shell/single_instance.h"

#include <functional>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vellumark::test {
namespace {

namespace fs = std::filesystem;

constexpr uid_t nobody = 65534;

bool isRoot() {
    return ::geteuid() == 0;
}

// The mode is set by chmod because the umask cuts what mkdir is given: 01777 under a umask of 022
// would otherwise lose its write bits for group and others. An owner other than the caller needs
// root.
void makeFolder(const fs::path& path, mode_t mode, uid_t owner = ::geteuid()) {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    if (owner != ::geteuid()) {
        ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0);
    }
}

// What stands at a path, for the cases below: made in the folder that plays /tmp.
struct Thing {
    const char* name;
    // Set for cases that give a folder to another user; the loops skip them when not root.
    bool needsRoot;
    std::function<void(const fs::path& at, const fs::path& privateElsewhere)> make;
};

const std::vector<Thing>& untrustworthyFolders() {
    static const std::vector<Thing> things = {
        {"another user's private folder", true,
         [](const fs::path& at, const fs::path&) { makeFolder(at, 0700, nobody); }},
        {"our folder open to everyone", false,
         [](const fs::path& at, const fs::path&) { makeFolder(at, 01777); }},
        {"our folder others can read", false,
         [](const fs::path& at, const fs::path&) { makeFolder(at, 0755); }},
        {"a link to a private folder of ours", false,
         [](const fs::path& at, const fs::path& target) {
             // The target itself would be acceptable, so the link is the sole ground for refusal.
             fs::create_directory_symlink(target, at);
         }},
        {"a dangling link", false,
         [](const fs::path& at, const fs::path& target) {
             // A check that follows links would report that nothing exists here, although the name
             // is taken.
             fs::create_symlink(target / "gone", at);
         }},
        {"a regular file", false,
         [](const fs::path& at, const fs::path&) { writeFile(at, bytesOf("x")); }},
    };
    return things;
}

class PrivateFolderTest : public ::testing::Test {
protected:
    void SetUp() override { makeFolder(elsewhere, 0700); }

    // An empty path becomes a null QString, which stands for a system without a runtime folder.
    QString pick(const fs::path& runtime) const {
        return privateFolder(runtime.empty() ? QString() : qtPath(runtime), qtPath(tmp.path()));
    }
    // The name carries the effective user id, so user 1000 gets vellumark-1000 and two users don't
    // compete for one name.
    fs::path own() const { return tmp / ("vellumark-" + std::to_string(::geteuid())); }

    void expectPrivateFolderOfOurs(const fs::path& path) const {
        struct stat status {};
        // lstat looks at the entry itself, so a link to a good folder does not pass for one.
        ASSERT_EQ(::lstat(path.c_str(), &status), 0) << path;
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_uid, ::geteuid());
        // The mask 07777 takes in the setuid, setgid and sticky bits, so 02700 fails as well as
        // 0755.
        EXPECT_EQ(status.st_mode & 07777, 0700u);
    }

    TemporaryFolder tmp; // plays /tmp, shared by every user
    TemporaryFolder other;
    // Built from the member above it, so the order of these declarations matters.
    fs::path elsewhere = other / "private";
};

TEST_F(PrivateFolderTest, RuntimeFolderOfOursAloneIsUsedAsItIs) {
    makeFolder(tmp / "runtime", 0700);
    EXPECT_EQ(pick(tmp / "runtime"), qtPath(tmp / "runtime"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(own())));
}

TEST_F(PrivateFolderTest, WithoutAPrivateRuntimeFolderOneOfOurOwnIsMade) {
    EXPECT_EQ(pick({}), qtPath(own())) << "Qt found no runtime folder";
    expectPrivateFolderOfOurs(own());
    EXPECT_EQ(pick({}), qtPath(own())) << "made once, then used again";

    for (const Thing& thing : untrustworthyFolders()) {
        if (thing.needsRoot && !isRoot()) continue;
        SCOPED_TRACE(thing.name);
        // Removing the folder makes each case create it afresh instead of finding the one from the
        // case before.
        fs::remove_all(own());
        const fs::path runtime = tmp / "runtime";
        thing.make(runtime, elsewhere);
        EXPECT_EQ(pick(runtime), qtPath(own()));
        expectPrivateFolderOfOurs(own());
        // Frees the name for the next case. For a link, remove_all deletes the link and leaves its
        // target.
        fs::remove_all(runtime);
    }
}

TEST_F(PrivateFolderTest, FolderOfOurOwnThatIsNotOursAloneMeansNoFolderAtAll) {
    if (!isRoot()) std::cerr << "not root: another user's folder is not tried\n";
    for (const Thing& thing : untrustworthyFolders()) {
        if (thing.needsRoot && !isRoot()) continue;
        SCOPED_TRACE(thing.name);
        thing.make(own(), elsewhere);
        struct stat before {};
        ASSERT_EQ(::lstat(own().c_str(), &before), 0);
        // An empty answer means no folder at all; the function must neither repair what it finds
        // nor fall back to another name.
        EXPECT_EQ(pick({}), QString());
        struct stat after {};
        ASSERT_EQ(::lstat(own().c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode) << "left as it was";
        EXPECT_EQ(after.st_uid, before.st_uid);
        fs::remove_all(own());
    }
}

// A listener run by another user in a child process: reports how many bytes it received.
class ForeignListener {
public:
    explicit ForeignListener(const fs::path& socketPath) {
        int ready[2];
        // Both pipes must exist before the fork so that parent and child share them. One signals
        // that the child listens, the other carries its byte count.
        if (::pipe(ready) != 0 || ::pipe(report_) != 0) throw std::runtime_error("pipe failed");
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // copy() adds no terminator; the zeroed address and the limit of one less than the array's
        // size leave one in place.
        socketPath.string().copy(address.sun_path, sizeof address.sun_path - 1);
        child_ = ::fork();
        if (child_ == 0) listenAs(nobody, address, ready[1]); // never returns
        ::close(ready[1]);
        ::close(report_[1]);
        char byte = 0;
        // Blocks until the child writes its byte. If the child exits early, read returns 0 and
        // listening_ stays false, which works because the parent has closed its own write end
        // first.
        listening_ = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~ForeignListener() {
        // Reaps the child, waiting for it to finish on its own.
        if (child_ > 0) ::waitpid(child_, nullptr, 0);
        ::close(report_[0]);
    }
    bool listening() const { return listening_; }
    // Blocks until the child reports its total at the end, so call it after the hand-over. The
    // number can be read once; a further call finds the pipe closed and gives -1, as does a child
    // that ended without reporting.
    long bytesReceived() {
        long count = -1;
        if (::read(report_[0], &count, sizeof count) != sizeof count) return -1;
        return count;
    }

private:
    // Only async-signal-safe calls: the test process has threads.
    [[noreturn]] void listenAs(uid_t user, const sockaddr_un& address, int ready) {
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // The group goes first, since after setuid the process has no right left to change it.
        // Binding afterwards makes the socket file belong to the other user.
        if (::setgid(user) != 0 || ::setuid(user) != 0 ||
            ::bind(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(server, 1) != 0 || ::write(ready, "!", 1) != 1)
            ::_exit(1);
        long count = 0;
        pollfd waiting{server, POLLIN, 0};
        if (::poll(&waiting, 1, 10000) == 1) {
            const int connection = ::accept(server, nullptr, nullptr);
            char buffer[4096];
            pollfd reading{connection, POLLIN, 0};
            // Reading ends when the peer closes the connection or stays silent for two seconds.
            while (::poll(&reading, 1, 2000) == 1) {
                const ssize_t got = ::read(connection, buffer, sizeof buffer);
                if (got <= 0) break;
                count += got;
            }
        }
        ::write(report_[1], &count, sizeof count);
        ::_exit(0);
    }

    pid_t child_ = -1;
    int report_[2] = {-1, -1};
    bool listening_ = false;
};

TEST(HandOverPeerTest, ListenerOfAnotherUserIsToldNothing) {
    if (!isRoot()) GTEST_SKIP() << "only root can run a listener as another user";
    TemporaryFolder folder;
    // Others gain the right to pass through the temporary folder, without which the listener could
    // not reach its own folder inside.
    fs::permissions(folder.path(), fs::perms::others_exec, fs::perm_options::add);
    const fs::path shared = folder / "shared";
    makeFolder(shared, 0700, nobody);
    const fs::path socketPath = shared / "vellumark.socket";

    ForeignListener listener(socketPath);
    ASSERT_TRUE(listener.listening());
    const SingleInstance instance(qtPath(socketPath));
    EXPECT_EQ(instance.handOver({"/home/victim/private episode.mp3"}),
              SingleInstance::HandOver::notOurs);
    // Had the launch sent the path before checking who listens, its bytes would be counted here.
    EXPECT_EQ(listener.bytesReceived(), 0);
}

} // namespace
} // namespace vellumark::test
