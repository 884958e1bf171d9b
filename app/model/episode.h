#pragma once

#include "io/file_pieces.h"
#include "model/tag_change.h"
#include "records/tags.h"
#include "tagged_file/tagged_file.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <filesystem>
#include <functional>
#include <optional>

namespace vellumark {

// One open audio file: the file as last read from disk and the working copy the editor
// changes. Shared and never copied; the workspace holds it by std::shared_ptr.
class Episode : public QObject {
    Q_OBJECT
public:
    // Reads the file at `path`, kept as given (a relative one made absolute, so a later change
    // of the working folder cannot move it), not cleaned. Throws what TaggedFile::open throws.
    explicit Episode(const QString& path);
    // The same for a file read already by readFile(path).
    Episode(const QString& path, TaggedFile file);
    // The reading half of the constructor, free of QObjects so it can run on any thread. Covers
    // equal to one in `covers` share its bytes. `noteRecovery` hears when reading first settled
    // an interrupted save of the file.
    static TaggedFile readFile(const QString& path, CoverPool* covers = nullptr,
                               const RecoveryNote& noteRecovery = {});

    QUuid id() const { return id_; }
    // The file as it was opened, and its last path component.
    const QString& url() const { return url_; }
    QString fileName() const;
    const TaggedFile& file() const { return file_; }

    const Tags& tags() const { return tags_; }
    void setTags(Tags tags); // emits changed() when different
    // Changes the working chapters in place, as one edit (the chapter grid's cell by cell).
    void editChapters(const std::function<void(Chapters&)>& change);
    // What a save does beyond the tags; as the file is after a read or a save.
    const SaveOptions& saveOptions() const { return options_; }
    bool writeV1() const { return options_.writeV1.value_or(false); }
    void setWriteV1(bool writeV1);
    // M4A only: whether a save also writes the chapters as a QuickTime chapter track; when
    // off, a save removes the track the file has.
    bool writeQuickTimeChapters() const {
        return options_.quickTimeChapters == SaveOptions::QuickTimeChapters::write;
    }
    void setWriteQuickTimeChapters(bool write);
    // Back to the file as last read: its tags and its save options.
    void revert();
    // The message of the last failed save; absent after a successful one.
    const std::optional<QString>& error() const { return error_; }
    void setError(std::optional<QString> error);

    bool isDirty() const;

    // Writes the working copy into the file and reads the file back. Throws; on failure the
    // episode keeps its state (and stays dirty), even when the file was already written.
    // A cancelled save throws SaveCancelled and leaves the file as it was.
    void save(const SaveProgress& progress = {});

    // save() in two halves, so the file work can run off the main thread: run() touches no
    // QObject and returns the file as read back; finishSave() then adopts it (main thread).
    struct SaveJob {
        std::filesystem::path path;
        TaggedFile toWrite;          // the file as last read, with the working tags
        CoverPool* covers = nullptr; // where the cover read back is shared
        SaveOptions options;         // the working options the job was taken with
        TaggedFile run(const SaveProgress& progress, const RecoveryNote& noteRecovery = {},
                       const LockWait& wait = {}) const;
    };
    SaveJob saveJob(CoverPool* covers = nullptr) const;
    // Edits made while the job ran are kept (and leave the episode dirty); otherwise the
    // working copy becomes the file as read back.
    void finishSave(const SaveJob& job, TaggedFile reread);

signals:
    // The working tags changed in the fields `change` names.
    void tagsChanged(const TagChange& change);
    // writeV1 or writeQuickTimeChapters changed.
    void optionsChanged();
    void errorChanged();
    // A save wrote the file and read it back (tagsChanged told first which fields the read
    // changed): its details and save options may be new.
    void fileChanged();
    // Any of the above, after it.
    void changed();

private:
    QUuid id_;
    QString url_;
    TaggedFile file_;
    Tags tags_;
    SaveOptions options_;
    std::optional<QString> error_;
};

} // namespace vellumark
