/*
 * Turns the named paths into one ordered list on a pool thread, then lets several threads read its
 * entries while the main thread takes them in list order. plan() lays the list out once; after
 * that readers claim entries through next_ and publish them through the flags in read_, and
 * takeNext() moves out only published ones. tell() wakes the main thread through its event loop
 * and merges calls while one is pending.
 */
#include "model/episode_reading.h"

#include "model/audio_folder.h"
#include "model/episode.h"
#include "model/failure_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <map>
#include <set>

namespace vellumark {

void EpisodeReading::setUpReaders(QThreadPool& pool) {
    pool.setObjectName(QStringLiteral("episodeReaders"));
    pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
}

EpisodeReading::EpisodeReading(std::function<void()> onReady) : onReady_(std::move(onReady)) {}

std::shared_ptr<EpisodeReading> EpisodeReading::start(const QStringList& paths,
                                                      std::vector<OpenFile> open,
                                                      std::shared_ptr<CoverPool> covers,
                                                      QThreadPool& pool,
                                                      std::function<void()> onReady) {
    // The object must belong to a shared_ptr before any task runs, since tell() relies on
    // weak_from_this().
    std::shared_ptr<EpisodeReading> reading(new EpisodeReading(std::move(onReady)));
    reading->covers_ = std::move(covers); // kept while a reader may still use it
    const int readers = pool.maxThreadCount();
    // Each task holds the reading, so it lives until the last reader ends. The pool is held by
    // reference and must outlive this task.
    pool.start([reading, paths, open = std::move(open), &pool, readers] {
        // The list has to be complete before other readers start, as they index it without a lock.
        // This thread then reads too, so a pool of 4 gets 3 more tasks.
        reading->plan(paths, open);
        for (int more = 1; more < readers; ++more) pool.start([reading] { reading->readAll(); });
        reading->readAll();
    });
    return reading;
}

void EpisodeReading::plan(const QStringList& paths, const std::vector<OpenFile>& open) {
    std::map<FileIdentity, QUuid> openFiles;
    for (const OpenFile& file : open) openFiles.emplace(FileIdentity::of(file.path), file.id);
    std::set<FileIdentity> seen;
    const auto add = [&](const QString& path) {
        NamedFile named{path, FileIdentity::of(path), {}, true, {}, {}, {}};
        if (const auto known = openFiles.find(named.identity); known != openFiles.end())
            named.openAs = known->second;
        // A file named directly and again through its folder keeps both entries, but only the
        // first is read.
        named.isFirstMention = seen.insert(named.identity).second;
        files_.push_back(std::move(named));
    };
    for (const QString& path : paths) {
        if (cancelled_) break;
        if (!QFileInfo(path).isDir()) {
            add(path);
            continue;
        }
        const QStringList inFolder = audioFilesIn(path);
        if (inFolder.isEmpty()) {
            NamedFile empty;
            // Makes readAll() pass over this entry, which has no path to read, yet still publish
            // it with its failure.
            empty.isFirstMention = false;
            empty.failure = QFileInfo(QDir::cleanPath(path)).fileName() + QStringLiteral(": ") +
                            QCoreApplication::translate("vellumark::Workspace",
                                                        "This folder holds no MP3 or M4A files.");
            files_.push_back(std::move(empty));
        }
        for (const QString& file : inFolder) add(file);
    }
    read_ = std::make_unique<std::atomic<bool>[]>(files_.size());
    // Pairs with the acquire in count(): whoever sees the flag also sees the finished list.
    planned_.store(true, std::memory_order_release);
    tell();
}

void EpisodeReading::readAll() {
    // The atomic increment gives each index to one reader. Every reader steps past the end once,
    // so next_ may finish above the list's size.
    for (std::size_t index = next_++; index < files_.size() && !cancelled_; index = next_++) {
        NamedFile& file = files_[index];
        if (file.isFirstMention && !file.openAs) {
            try {
                file.file = Episode::readFile(
                    file.path, covers_.get(), [&file](const std::string& sentence) {
                        file.recoveryNote = QFileInfo(file.path).fileName() + QStringLiteral(": ") +
                                            QString::fromStdString(sentence);
                    });
            } catch (const std::exception& error) {
                const QFileInfo info(file.path);
                // A failure is stored in the file's own entry, so the other files are still read
                // and the order holds.
                file.failure =
                    info.fileName() + QStringLiteral(": ") +
                    failureText(error, QFile::encodeName(info.absoluteFilePath()).data());
            }
        }
        // Set for skipped and failed entries too, or takeNext() would wait at them forever. It
        // must follow the last write to the entry, which the main thread may then move away.
        read_[index].store(true, std::memory_order_release);
        tell();
    }
}

void EpisodeReading::tell() {
    if (told_.exchange(true)) return; // the call on its way takes this file too
    // Posted to the application, which outlives every reading; the weak reference lets a
    // reading that was dropped meanwhile go.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [weak = weak_from_this()] {
            const auto reading = weak.lock();
            if (!reading) return;
            // Cleared before the call, so a file finished while onReady_ runs posts another one.
            reading->told_ = false;
            if (reading->onReady_) reading->onReady_();
        },
        Qt::QueuedConnection);
}

std::optional<int> EpisodeReading::count() const {
    if (!planned_.load(std::memory_order_acquire)) return std::nullopt;
    return int(files_.size());
}

std::optional<NamedFile> EpisodeReading::takeNext() {
    // Entry 1 may be read already, but it waits until entry 0 has been taken.
    if (cancelled_ || !count() || taken_ >= files_.size() ||
        !read_[taken_].load(std::memory_order_acquire))
        return std::nullopt;
    return std::move(files_[taken_++]);
}

bool EpisodeReading::isDone() const {
    // Tests whether a count exists, not its value, so a finished plan with no files is done at
    // once.
    return count() && taken_ >= files_.size();
}

void EpisodeReading::cancel() {
    cancelled_ = true;
    // Also silences a call that is already queued, since tell() checks for an empty function.
    onReady_ = nullptr;
}

} // namespace vellumark
