#pragma once

#include "model/file_identity.h"
#include "tagged_file/tagged_file.h"

#include <QString>
#include <QStringList>
#include <QUuid>

class QThreadPool;
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellumark {

// One file named by an open, and what reading it gave; or, without a path, a folder that holds
// no audio files, with its failure line.
struct NamedFile {
    QString path;
    FileIdentity identity;
    std::optional<QUuid> openAs; // open already, as this episode: not read again
    bool isFirstMention = true;  // the same file named twice is read once
    std::optional<TaggedFile> file;
    QString failure;
    QString recoveryNote; // reading settled an interrupted save first
};

// The files one open names, read on worker threads and handed to the main thread in the named
// order. Folders are expanded and every path looked up on a worker too, so the main thread
// never waits for the disk.
class EpisodeReading : public std::enable_shared_from_this<EpisodeReading> {
public:
    struct OpenFile {
        QString path;
        QUuid id;
    };
    // Readers of their own, so a long open never waits behind other work on the global pool,
    // and at least two, so one slow file (a network share, a pipe) does not hold up the rest.
    static void setUpReaders(QThreadPool& pool);
    // Starts reading what `paths` name on `pool`'s threads; `open` are the episodes open now,
    // and covers equal to one in `covers` share its bytes. `onReady` runs on the main thread,
    // from its event loop, whenever more files can be taken.
    static std::shared_ptr<EpisodeReading> start(const QStringList& paths,
                                                 std::vector<OpenFile> open,
                                                 std::shared_ptr<CoverPool> covers,
                                                 QThreadPool& pool, std::function<void()> onReady);
    EpisodeReading(const EpisodeReading&) = delete;
    EpisodeReading& operator=(const EpisodeReading&) = delete;

    // Main thread only, from here on.
    // How many files the open names, once folders are expanded; absent until that is known.
    std::optional<int> count() const;
    int taken() const { return int(taken_); }
    // The next file in the named order once it has been read.
    std::optional<NamedFile> takeNext();
    bool isDone() const;
    // Reads no further and calls onReady no more; the files being read are dropped.
    void cancel();

private:
    explicit EpisodeReading(std::function<void()> onReady);
    void plan(const QStringList& paths, const std::vector<OpenFile>& open);
    void readAll();
    void tell();

    std::function<void()> onReady_; // main thread only
    std::shared_ptr<CoverPool> covers_;
    std::vector<NamedFile> files_; // laid out by plan() before `planned_` is set
    std::unique_ptr<std::atomic<bool>[]> read_;
    std::atomic<bool> planned_{false};
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> told_{false}; // a call of onReady is on its way
    std::size_t taken_ = 0;
};

} // namespace vellumark
