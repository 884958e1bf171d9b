#include "model/episode.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vellumark {
namespace {

std::filesystem::path localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A file that has a chapter track keeps one unless the user says otherwise.
bool chapterTrackFlag(const TaggedFile& file) {
    return file.mp4 && file.mp4->quickTimeChapters.has_value();
}

// The options that save the file as it is: its trailer, and its chapter track kept up to date
// with the chapters.
SaveOptions optionsAsRead(const TaggedFile& file) {
    return {file.id3 && file.id3->hasV1, chapterTrackFlag(file)
                                             ? SaveOptions::QuickTimeChapters::write
                                             : SaveOptions::QuickTimeChapters::keep};
}

} // namespace

Episode::Episode(const QString& path) : Episode(path, readFile(path)) {}

Episode::Episode(const QString& path, TaggedFile file)
    : id_(QUuid::createUuid()), url_(QDir::current().absoluteFilePath(path)),
      file_(std::move(file)), tags_(file_.tags), options_(optionsAsRead(file_)) {}

TaggedFile Episode::readFile(const QString& path, CoverPool* covers,
                             const RecoveryNote& noteRecovery) {
    return TaggedFile::open(localPath(QDir::current().absoluteFilePath(path)), ReadFor::keeping,
                            covers, noteRecovery);
}

QString Episode::fileName() const {
    return QFileInfo(url_).fileName();
}

void Episode::setTags(Tags tags) {
    const TagChange change = TagChange::between(tags_, tags);
    if (!change.any()) return;
    tags_ = std::move(tags);
    emit tagsChanged(change);
    emit changed();
}

void Episode::editChapters(const std::function<void(Chapters&)>& change) {
    change(tags_.chapters);
    TagChange chapters;
    chapters.chapters = true;
    emit tagsChanged(chapters);
    emit changed();
}

void Episode::setWriteV1(bool writeV1) {
    if (writeV1 == this->writeV1()) return;
    options_.writeV1 = writeV1;
    emit optionsChanged();
    emit changed();
}

void Episode::setWriteQuickTimeChapters(bool write) {
    if (write == writeQuickTimeChapters()) return;
    // Off means off: a track the box showed ticked goes when it is unticked.
    options_.quickTimeChapters = write                     ? SaveOptions::QuickTimeChapters::write
                                 : chapterTrackFlag(file_) ? SaveOptions::QuickTimeChapters::remove
                                                           : SaveOptions::QuickTimeChapters::keep;
    emit optionsChanged();
    emit changed();
}

void Episode::revert() {
    setTags(file_.tags);
    if (options_ == optionsAsRead(file_)) return;
    options_ = optionsAsRead(file_);
    emit optionsChanged();
    emit changed();
}

void Episode::setError(std::optional<QString> error) {
    if (error == error_) return;
    error_ = std::move(error);
    emit errorChanged();
    emit changed();
}

bool Episode::isDirty() const {
    return tags_ != file_.tags || options_ != optionsAsRead(file_);
}

void Episode::save(const SaveProgress& progress) {
    const SaveJob job = saveJob();
    finishSave(job, job.run(progress));
}

Episode::SaveJob Episode::saveJob(CoverPool* covers) const {
    SaveJob job{localPath(url_), file_, covers, options_};
    job.toWrite.tags = tags_;
    return job;
}

TaggedFile Episode::SaveJob::run(const SaveProgress& progress, const RecoveryNote& noteRecovery,
                                 const LockWait& wait) const {
    toWrite.save(path, options, progress, noteRecovery, wait);
    // Read back, so the episode describes the file as it now is on disk.
    return TaggedFile::open(path, ReadFor::keeping, covers);
}

void Episode::finishSave(const SaveJob& job, TaggedFile reread) {
    const bool editedMeanwhile = tags_ != job.toWrite.tags || options_ != job.options;
    file_ = std::move(reread);
    TagChange change;
    if (!editedMeanwhile) {
        change = TagChange::between(tags_, file_.tags);
        Tags read = file_.tags;
        // The same chapters read back keep their ids, so the grid and its undo steps still
        // find them.
        if (!change.chapters)
            for (std::size_t i = 0; i < read.chapters.size(); ++i)
                read.chapters[i].id = tags_.chapters[i].id;
        tags_ = std::move(read);
        options_ = optionsAsRead(file_);
    }
    error_.reset();
    if (change.any()) emit tagsChanged(change);
    emit fileChanged();
    emit changed();
}

} // namespace vellumark
