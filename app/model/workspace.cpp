#include "model/workspace.h"

#include "model/audio_folder.h"
#include "model/failure_text.h"
#include "model/file_identity.h"
#include "platform/platform_services.h"
#include "records/vellumark_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <map>
#include <set>

namespace vellumark {

Workspace::Workspace(PlatformServices& platform, QObject* parent)
    : QObject(parent), platform_(platform) {}

void Workspace::setSelection(std::optional<QUuid> id) {
    if (id == selection_) return;
    selection_ = id;
    emit selectionChanged();
}

void Workspace::setAlert(std::optional<QString> text) {
    if (text == alert_) return;
    alert_ = std::move(text);
    emit alertChanged();
}

std::shared_ptr<Episode> Workspace::selected() const {
    if (!selection_) return nullptr;
    const auto found = std::find_if(episodes_.begin(), episodes_.end(), [&](const auto& episode) {
        return episode->id() == *selection_;
    });
    return found == episodes_.end() ? nullptr : *found;
}

namespace {

// One file named by an open, and what reading it gave; or, without a path, a folder that
// holds no audio files, with its failure line.
struct FileToOpen {
    QString path;
    FileIdentity identity;
    bool isFirstMention = true; // the same file named twice is read once
    std::optional<TaggedFile> file;
    QString failure;
    QString recoveryNote; // reading settled an interrupted save first
};

// The files the paths name, folders expanded, in order.
std::vector<FileToOpen> filesNamedBy(const QStringList& paths) {
    std::vector<FileToOpen> files;
    std::set<FileIdentity> seen;
    const auto add = [&](const QString& path) {
        const FileIdentity identity = FileIdentity::of(path);
        const bool first = seen.insert(identity).second;
        files.push_back({path, identity, first, std::nullopt, {}, {}});
    };
    for (const QString& path : paths) {
        if (!QFileInfo(path).isDir()) {
            add(path);
            continue;
        }
        const QStringList inFolder = audioFilesIn(path);
        if (inFolder.isEmpty())
            files.push_back({{},
                             {},
                             false,
                             std::nullopt,
                             QFileInfo(QDir::cleanPath(path)).fileName() +
                                 QStringLiteral(": This folder holds no MP3 or M4A files."),
                             {}});
        for (const QString& file : inFolder) add(file);
    }
    return files;
}

} // namespace

void Workspace::open(const QStringList& paths) {
    std::map<FileIdentity, QUuid> openFiles;
    for (const auto& episode : episodes_)
        openFiles.emplace(FileIdentity::of(episode->url()), episode->id());

    std::vector<FileToOpen> files = filesNamedBy(paths);

    // Reading is the slow part (a thousand files take a second or more): it runs on every core.
    std::vector<FileToOpen*> toRead;
    for (FileToOpen& file : files)
        if (file.isFirstMention && !openFiles.contains(file.identity)) toRead.push_back(&file);
    QtConcurrent::blockingMap(toRead, [this](FileToOpen* file) {
        try {
            file->file =
                Episode::readFile(file->path, &covers_, [file](const std::string& sentence) {
                    file->recoveryNote = QFileInfo(file->path).fileName() + QStringLiteral(": ") +
                                         QString::fromStdString(sentence);
                });
        } catch (const std::exception& error) {
            const QFileInfo info(file->path);
            file->failure = info.fileName() + QStringLiteral(": ") +
                            failureText(error, QFile::encodeName(info.absoluteFilePath()).data());
        }
    });

    QStringList alertLines;
    const std::size_t countBefore = episodes_.size();
    std::optional<QUuid> selection = selection_;
    for (FileToOpen& file : files) {
        if (!file.recoveryNote.isEmpty()) alertLines << file.recoveryNote;
        if (!file.failure.isEmpty()) {
            alertLines << file.failure;
            continue;
        }
        if (const auto known = openFiles.find(file.identity); known != openFiles.end()) {
            selection = known->second;
            continue;
        }
        if (!file.file) continue; // a file that failed, named again
        auto episode = std::make_shared<Episode>(file.path, std::move(*file.file));
        watch(episode);
        episodes_.push_back(episode);
        openFiles.emplace(file.identity, episode->id());
        selection = episode->id();
        platform().noteRecentDocument(QFileInfo(file.path).absoluteFilePath());
    }

    if (episodes_.size() != countBefore) announceEpisodes();
    setSelection(selection);
    if (!alertLines.isEmpty()) setAlert(alertLines.join(u'\n'));
}

void Workspace::showOpenPanel() {
    const QStringList chosen =
        platform().chooseFilesToOpen(tr("Choose podcast episodes (MP3 or M4A)."), audioTypes());
    if (!chosen.isEmpty()) open(chosen);
}

void Workspace::save(const std::shared_ptr<Episode>& episode) {
    if (episode) saveOne(episode, {episode->fileName(), 1, 1});
}

void Workspace::saveAll() {
    std::vector<std::shared_ptr<Episode>> dirty;
    for (const auto& episode : episodes_)
        if (episode->isDirty()) dirty.push_back(episode);
    const int count = static_cast<int>(dirty.size());
    for (int index = 0; index < count; ++index) {
        const auto& episode = dirty[static_cast<std::size_t>(index)];
        if (saveOne(episode, {episode->fileName(), index + 1, count}) == SaveOutcome::cancelled)
            break;
    }
}

Workspace::SaveOutcome Workspace::saveOne(const std::shared_ptr<Episode>& episode,
                                          const FileWorkStep& step) {
    SaveOutcome outcome = SaveOutcome::saved;
    QStringList alert;
    const RecoveryNote noteRecovery = [&](const std::string& sentence) {
        alert << episode->fileName() + QStringLiteral(": ") + QString::fromStdString(sentence);
    };
    LockWait wait;
    wait.noteWaiting = [this](const std::string& sentence) {
        platform().noteFileWork(QString::fromStdString(sentence));
    };
    const Episode::SaveJob job = episode->saveJob(&covers_);
    try {
        std::optional<TaggedFile> reread;
        platform().runFileWork(step, [&](const SaveProgress& progress) {
            reread = job.run(progress, noteRecovery, wait);
        });
        if (!reread) throw SaveCancelled(); // the desktop gave up before the work started
        episode->finishSave(std::move(*reread));
    } catch (const SaveCancelled&) {
        outcome = SaveOutcome::cancelled;
    } catch (const std::exception& error) {
        outcome = SaveOutcome::failed;
        // Told as every failure about one file is, in the CLI too: the name once, then the step.
        const QString description = failureText(error, job.path);
        episode->setError(description);
        alert << episode->fileName() + QStringLiteral(": ") + description;
    }
    if (!alert.isEmpty()) setAlert(alert.join(u'\n'));
    announceEpisodes();
    return outcome;
}

void Workspace::close(const std::shared_ptr<Episode>& episode) {
    if (!episode) return;
    if (episode->isDirty()) {
        const int answer = platform().ask(
            tr("Save changes to \u201c%1\u201d before closing?").arg(episode->fileName()),
            tr("Your changes will be lost if you don\u2019t save them."),
            {{tr("Save"), Choice::Role::accept},
             {tr("Cancel"), Choice::Role::reject},
             {tr("Don\u2019t Save"), Choice::Role::destructive}});
        if (answer == 0) {
            save(episode);
            if (episode->isDirty()) return;
        } else if (answer != 2) {
            return;
        }
    }

    const QUuid id = episode->id();
    const auto first = std::find_if(episodes_.begin(), episodes_.end(),
                                    [&](const auto& open) { return open->id() == id; });
    if (first == episodes_.end()) return;
    const auto index = static_cast<std::size_t>(first - episodes_.begin());
    std::erase_if(episodes_, [&](const auto& open) {
        if (open->id() != id) return false;
        open->disconnect(this);
        return true;
    });
    announceEpisodes();

    if (selection_ != id) return;
    if (episodes_.empty())
        setSelection(std::nullopt);
    else
        setSelection(episodes_[std::min(index, episodes_.size() - 1)]->id());
}

QStringList Workspace::audioTypes() {
    return {tr("Podcast episodes (*.mp3 *.m4a *.m4b *.mp4)"), tr("MP3 audio (*.mp3)"),
            tr("MPEG-4 audio (*.m4a *.m4b *.mp4)")};
}

void Workspace::announceEpisodes() {
    emit episodesChanged();
}

void Workspace::watch(const std::shared_ptr<Episode>& episode) {
    // A weak reference: the connection lives as long as the episode and must not keep it.
    connect(episode.get(), &Episode::changed, this, [this, weak = std::weak_ptr(episode)] {
        if (const auto changedEpisode = weak.lock()) {
            emit episodeChanged(changedEpisode);
        }
    });
}

} // namespace vellumark
