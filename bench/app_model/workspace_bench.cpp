// Opens a folder of episodes through the workspace and, when asked, applies a template with a
// new cover to every episode and saves them all. Prints the wall time of each step and the
// peak resident memory of the process.
//
//   workspace_bench read FOLDER           the core alone: TaggedFile::open of each file, kept
//   workspace_bench open FOLDER
//   workspace_bench save-all FOLDER COVER.jpg
#include "model/audio_folder.h"
#include "model/workspace.h"
#include "platform/platform_services.h"
#include "template/template.h"

#include <QCoreApplication>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/resource.h>

namespace {

using namespace vellumark;

// No desktop: file work runs inline, its reply finishing from the event loop, and nothing is
// ever asked.
class HeadlessPlatform : public PlatformServices {
public:
    // Throwing stops the benchmark at an unexpected question, where a made-up answer would let it
    // go on and time a different path.
    void ask(const QObject*, const QString&, const QString&, const std::vector<Choice>&,
             std::function<void(int)>) override {
        throw std::logic_error("the benchmark asks nothing");
    }
    void chooseFilesToOpen(const QObject*, const QString&, const QStringList&,
                           std::function<void(const QStringList&)> chosen) override {
        // Like the two choosers below, this answers before it returns, and with nothing chosen: an
        // empty list here, nullopt there.
        chosen({});
    }
    void chooseSaveLocation(const QObject*, const QString&, const QString&, const QStringList&,
                            std::function<void(std::optional<SaveLocation>)> chosen) override {
        chosen(std::nullopt);
    }
    void chooseFolder(const QObject*, const QString&, const QString&,
                      std::function<void(std::optional<QString>)> chosen) override {
        chosen(std::nullopt);
    }
    void noteRecentDocument(const QString&) override {}
    bool moveToTrash(const QString&) override { return false; }
    void revealInFileManager(const QString&) override {}
    void openWebAddress(const QUrl&) override {}
    // The work has already run, on the calling thread, when the reply is returned. An exception
    // doesn't leave through this call: it is kept and handed to the reply, and a null `failure`
    // means the work succeeded.
    FileWorkReply* runFileWork(const FileWorkStep&, FileWork work) override {
        auto* reply = new FileWorkReply;
        std::exception_ptr failure;
        try {
            work({});
        } catch (...) {
            failure = std::current_exception();
        }
        reply->finishLater(failure);
        return reply;
    }
    void noteFileWork(const QString&) override {}
};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A high-water mark for the whole process, so it can't fall between two steps: the figure printed
// after saving includes whatever opening needed. Linux gives ru_maxrss in KiB, hence the division
// by 1024.
long peakResidentMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The streambuf iterators copy raw bytes, where istream_iterator would skip whitespace. An empty
// file gives empty Bytes; one that can't be opened throws.
Bytes readWhole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the exit code 1, so that main can report and leave in one statement. A wrong command
// line exits with 2 instead.
int fail(const Workspace& workspace, const char* what) {
    std::fprintf(stderr, "%s\n%s\n", what,
                 qPrintable(workspace.alert().value_or(QStringLiteral("(no alert)"))));
    return 1;
}

} // namespace

// The floor under opening: the core reading every file, the records kept as the workspace
// keeps them.
int readOnly(const QString& folder) {
    const auto start = std::chrono::steady_clock::now();
    // Every record stays alive until the figures are printed, so the peak counts them all together
    // and not one at a time.
    std::vector<TaggedFile> files;
    for (const QString& path : audioFilesIn(folder))
        files.push_back(TaggedFile::open(QFile::encodeName(path).toStdString()));
    std::printf("read: %zu files in %.3f s, peak RSS %ld MiB\n", files.size(), secondsSince(start),
                peakResidentMiB());
    return 0;
}

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() == 3 && args[1] == "read") return readOnly(args[2]);
    const bool saveAll = args.size() == 4 && args[1] == "save-all";
    if (!saveAll && !(args.size() == 3 && args[1] == "open")) {
        std::fprintf(stderr,
                     "usage: workspace_bench read FOLDER | open FOLDER | save-all FOLDER COVER\n");
        return 2;
    }

    // Declared before the workspace that is built on it, and so destroyed after it.
    HeadlessPlatform platform;
    Workspace workspace(platform);

    const auto openStart = std::chrono::steady_clock::now();
    // Connected before open() so that the signal finds its listener; quit() then ends the exec()
    // below, which is what stops the clock.
    QObject::connect(&workspace, &Workspace::openingFinished, &application,
                     &QCoreApplication::quit);
    workspace.open({args[2]});
    QCoreApplication::exec();
    const double openSeconds = secondsSince(openStart);
    if (workspace.alert()) return fail(workspace, "open failed");
    std::printf("open: %zu episodes in %.3f s, peak RSS %ld MiB\n", workspace.episodes().size(),
                openSeconds, peakResidentMiB());
    if (!saveAll) return 0;

    // The cover is read and the tags are changed before `saveStart` is taken, so the save time
    // covers neither.
    const Template show("Bench show", {{"album", "Bench show"}, {"artist", "Bench artist"}}, true,
                        Artwork(readWhole(argv[3])));
    for (const auto& episode : workspace.episodes()) {
        // The template changes a local copy, and the episode takes the result only through
        // setTags().
        Tags tags = episode->tags();
        show.apply(tags);
        episode->setTags(std::move(tags));
    }
    const auto saveStart = std::chrono::steady_clock::now();
    // The signal may come while saving still goes on, so the loop is left only once isSaving() is
    // false.
    QObject::connect(&workspace, &Workspace::saveFinished, &application, [&workspace] {
        if (!workspace.isSaving()) QCoreApplication::quit();
    });
    workspace.saveAll();
    // If saving is already over when saveAll() returns, quit() has nothing left to end, and
    // entering the loop now would wait forever.
    if (workspace.isSaving()) QCoreApplication::exec();
    const double saveSeconds = secondsSince(saveStart);
    // A time is printed only if every episode was really saved; one dirty episode turns the run
    // into a failure.
    for (const auto& episode : workspace.episodes())
        if (episode->isDirty()) return fail(workspace, "an episode is still dirty");
    std::printf("save-all: %zu episodes in %.3f s, peak RSS %ld MiB\n", workspace.episodes().size(),
                saveSeconds, peakResidentMiB());
    return 0;
}
