#include "model/episode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vellumark {
namespace {

std::filesystem::path localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

bool trailerFlag(const TaggedFile& file) {
    return file.id3 ? file.id3->writeV1 : false;
}

// A file that has a chapter track keeps one unless the user says otherwise.
bool chapterTrackFlag(const TaggedFile& file) {
    return file.mp4 && file.mp4->quickTimeChapters.has_value();
}

// The covers of all open episodes: a back catalogue carries the show's cover in each, and
// equal covers are held once.
CoverPool& openCovers() {
    static CoverPool pool;
    return pool;
}

} // namespace

Episode::Episode(const QString& path) : Episode(path, readFile(path)) {}

Episode::Episode(const QString& path, TaggedFile file)
    : id_(QUuid::createUuid()), url_(QDir::current().absoluteFilePath(path)),
      file_(std::move(file)), tags_(file_.tags), writeV1_(trailerFlag(file_)),
      writeQuickTimeChapters_(chapterTrackFlag(file_)) {}

TaggedFile Episode::readFile(const QString& path, const RecoveryNote& noteRecovery) {
    return TaggedFile::open(localPath(QDir::current().absoluteFilePath(path)), ReadFor::keeping,
                            &openCovers(), noteRecovery);
}

QString Episode::fileName() const {
    return QFileInfo(url_).fileName();
}

void Episode::setTags(Tags tags) {
    if (tags == tags_) return;
    tags_ = std::move(tags);
    emit changed();
}

void Episode::setWriteV1(bool writeV1) {
    if (writeV1 == writeV1_) return;
    writeV1_ = writeV1;
    emit changed();
}

void Episode::setWriteQuickTimeChapters(bool write) {
    if (write == writeQuickTimeChapters_) return;
    writeQuickTimeChapters_ = write;
    emit changed();
}

void Episode::revert() {
    setTags(file_.tags);
    setWriteV1(trailerFlag(file_));
    setWriteQuickTimeChapters(chapterTrackFlag(file_));
}

void Episode::setError(std::optional<QString> error) {
    if (error == error_) return;
    error_ = std::move(error);
    emit changed();
}

bool Episode::isDirty() const {
    return tags_ != file_.tags || writeV1_ != trailerFlag(file_) ||
           writeQuickTimeChapters_ != chapterTrackFlag(file_);
}

void Episode::save(const SaveProgress& progress) {
    const SaveJob job = saveJob();
    finishSave(job, job.run(progress));
}

Episode::SaveJob Episode::saveJob() const {
    SaveJob job{localPath(url_), file_, writeV1_, writeQuickTimeChapters_};
    job.toWrite.tags = tags_;
    if (job.toWrite.id3) job.toWrite.id3->writeV1 = writeV1_;
    if (job.toWrite.mp4) {
        job.toWrite.mp4->writeQuickTimeChapters = writeQuickTimeChapters_;
        // Off means off: a track the box showed ticked goes when it is unticked.
        job.toWrite.mp4->removeQuickTimeChapters =
            !writeQuickTimeChapters_ && chapterTrackFlag(file_);
    }
    return job;
}

TaggedFile Episode::SaveJob::run(const SaveProgress& progress, const RecoveryNote& noteRecovery,
                                 const LockWait& wait) const {
    toWrite.save(path, progress, noteRecovery, wait);
    // Read back, so the episode describes the file as it now is on disk.
    return TaggedFile::open(path, ReadFor::keeping, &openCovers());
}

void Episode::finishSave(const SaveJob& job, TaggedFile reread) {
    const bool editedMeanwhile = tags_ != job.toWrite.tags || writeV1_ != job.writeV1 ||
                                 writeQuickTimeChapters_ != job.writeQuickTimeChapters;
    file_ = std::move(reread);
    if (!editedMeanwhile) {
        tags_ = file_.tags;
        writeV1_ = trailerFlag(file_);
        writeQuickTimeChapters_ = chapterTrackFlag(file_);
    }
    error_.reset();
    emit changed();
}

} // namespace vellumark
