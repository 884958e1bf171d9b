/*
 * Holds the open episodes, the selection and the alert, and runs two queues, one of path lists to
 * open and one of episodes to save, each handling one entry at a time. Opening goes from open()
 * through startOpening() to a background reading, whose results takeRead() collects in turns until
 * finishOpening() starts the next list. Saving goes from save() or saveAll() through startSave()
 * to the platform's file work, and the handler of its reply starts the next save. Closing ties in
 * through closeAfterSave_, which holds a close back until the episode has no save running or
 * waiting.
 */
#include "model/workspace.h"

#include "model/episode_reading.h"
#include "model/failure_text.h"
#include "model/file_identity.h"
#include "platform/platform_services.h"
#include "records/vellumark_error.h"

#include <QFileInfo>
#include <algorithm>

namespace vellumark {

Workspace::Workspace(PlatformServices& platform, QObject* parent)
    : QObject(parent), platform_(platform) {
    EpisodeReading::setUpReaders(readers_);
}

void Workspace::setSelection(std::optional<QUuid> id) {
    // Setting the current value again sends no signal, so a slot that writes the same selection
    // back does not loop.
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

// The open running now: its reading, and what it has found so far.
struct Workspace::Opening {
    std::shared_ptr<EpisodeReading> reading;
    std::map<FileIdentity, QUuid> opened; // by this open, for a file named again
    std::optional<QUuid> selection;
    QStringList alertLines;
};

Workspace::~Workspace() {
    // The readers finish the file in hand and stop; nothing they post reaches this workspace.
    if (opening_) opening_->reading->cancel();
}

// Each call stays a list of its own: while one is being read, later ones wait and are read in the
// order they came.
void Workspace::open(const QStringList& paths) {
    if (paths.isEmpty()) return;
    openingsWaiting_.push_back(paths);
    if (!opening_) startOpening();
}

void Workspace::startOpening() {
    if (openingsWaiting_.empty()) return;
    const QStringList paths = openingsWaiting_.front();
    openingsWaiting_.pop_front();
    // The open episodes are gathered when the list starts, not when it is queued, so those added
    // by the list before it are included.
    std::vector<EpisodeReading::OpenFile> open;
    open.reserve(episodes_.size());
    for (const auto& episode : episodes_) open.push_back({episode->url(), episode->id()});
    opening_ = std::make_unique<Opening>();
    opening_->reading =
        EpisodeReading::start(paths, std::move(open), covers_, readers_, [this] { takeRead(); });
    emit openingProgress(0, 0); // how many is not known yet
}

void Workspace::takeRead() {
    // A turn takes a bounded number, so painting and input come between them.
    constexpr int perTurn = 64;
    // A queued turn can arrive after the opening was finished or cancelled.
    if (!opening_) return;
    EpisodeReading& reading = *opening_->reading;
    const std::size_t countBefore = episodes_.size();
    int taken = 0;
    for (; taken < perTurn; ++taken) {
        std::optional<NamedFile> file = reading.takeNext();
        // Nothing to take now does not mean the end; isDone() decides that below.
        if (!file) break;
        if (!file->recoveryNote.isEmpty()) opening_->alertLines << file->recoveryNote;
        if (!file->failure.isEmpty()) {
            opening_->alertLines << file->failure;
            continue;
        }
        // The reading matched this file to an open episode, so that one is selected and no second
        // one is made.
        if (file->openAs) {
            opening_->selection = file->openAs;
            continue;
        }
        // The same file named twice in one list yields one episode; the later mention only selects
        // it.
        if (!file->isFirstMention) {
            const auto earlier = opening_->opened.find(file->identity);
            if (earlier != opening_->opened.end()) opening_->selection = earlier->second;
            continue; // else a file that failed, named again
        }
        // Reached only for a first mention without a failure and not already open, which is when
        // file->file is taken to hold a value and can be moved out.
        auto episode = std::make_shared<Episode>(file->path, std::move(*file->file));
        watch(episode);
        episodes_.push_back(episode);
        opening_->opened.emplace(file->identity, episode->id());
        opening_->selection = episode->id();
        platform().noteRecentDocument(QFileInfo(file->path).absoluteFilePath());
    }
    // One signal covers the whole turn: with 10 episodes open and 3 added it is episodesAdded(10,
    // 3).
    if (episodes_.size() != countBefore) {
        emit episodesAdded(int(countBefore), int(episodes_.size() - countBefore));
    }
    if (const auto count = reading.count()) emit openingProgress(reading.taken(), *count);
    // A full turn may have left results behind, so it queues another itself. A shorter one has
    // emptied what was ready and relies on the callback given to EpisodeReading::start().
    if (reading.isDone())
        finishOpening();
    else if (taken == perTurn)
        QMetaObject::invokeMethod(this, &Workspace::takeRead, Qt::QueuedConnection);
}

void Workspace::cancelOpening() {
    // Cleared first, because finishOpening() would otherwise start the next waiting list. Episodes
    // already taken stay open.
    openingsWaiting_.clear();
    if (opening_) finishOpening();
}

void Workspace::finishOpening() {
    // Moved out before any signal goes out, so a slot that calls open() finds no opening running
    // and starts one at once. The check at the end then keeps a second from being started over it.
    const std::unique_ptr<Opening> done = std::move(opening_);
    done->reading->cancel();
    if (done->selection) setSelection(done->selection);
    if (!done->alertLines.isEmpty()) setAlert(done->alertLines.join(u'\n'));
    emit openingFinished();
    if (!opening_) startOpening();
}

void Workspace::showOpenPanel() {
    platform().chooseFilesToOpen(this, tr("Choose podcast episodes (MP3 or M4A)."), audioTypes(),
                                 [this](const QStringList& chosen) {
                                     if (!chosen.isEmpty()) open(chosen);
                                 });
}

bool Workspace::isSaving(const Episode& episode) const {
    return (saving_ && saving_->episode.get() == &episode) || isWaitingToSave(episode);
}

bool Workspace::isOpen(const Episode& episode) const {
    return std::any_of(episodes_.begin(), episodes_.end(),
                       [&](const auto& open) { return open.get() == &episode; });
}

// Covers the queue only, not the running save, so an episode edited while it is being saved can be
// queued once more.
bool Workspace::isWaitingToSave(const Episode& episode) const {
    return std::any_of(savesWaiting_.begin(), savesWaiting_.end(),
                       [&](const Save& save) { return save.episode.get() == &episode; });
}

void Workspace::save(const std::shared_ptr<Episode>& episode) {
    if (!episode || isWaitingToSave(*episode)) return;
    // A lone save is step 1 of 1 in a batch of its own, so cancelling it drops no other save.
    savesWaiting_.push_back({episode, {episode->fileName(), 1, 1}, ++saveBatches_});
    startSave();
}

// The dirty episodes are gathered first because each step needs the total: three of them become 1
// of 3, 2 of 3 and 3 of 3. They share one batch number, by which a cancel finds the rest.
void Workspace::saveAll() {
    std::vector<std::shared_ptr<Episode>> dirty;
    for (const auto& episode : episodes_)
        if (episode->isDirty() && !isWaitingToSave(*episode)) dirty.push_back(episode);
    const int count = static_cast<int>(dirty.size());
    const int batch = ++saveBatches_;
    for (int index = 0; index < count; ++index) {
        const auto& episode = dirty[static_cast<std::size_t>(index)];
        savesWaiting_.push_back({episode, {episode->fileName(), index + 1, count}, batch});
    }
    startSave();
}

void Workspace::startSave() {
    if (saving_ || savesWaiting_.empty()) return;
    saving_ = std::make_unique<Save>(savesWaiting_.front());
    savesWaiting_.pop_front();

    // What the worker fills in; read on this thread once the reply has finished.
    struct Outcome {
        Episode::SaveJob job;
        std::optional<TaggedFile> reread;
        QStringList notes;
    };
    const std::shared_ptr<Episode>& episode = saving_->episode;
    // The job is made as the save begins, not when it is queued. The outcome is shared by the work
    // and the reply's handler, so it lives until both are done with it.
    auto outcome = std::make_shared<Outcome>(Outcome{episode->saveJob(covers_.get()), {}, {}});
    PlatformServices* desktop = &platform();
    const QString name = episode->fileName();
    // The work captures the outcome, the platform and a copy of the name, but neither this
    // workspace nor the episode, so it does not touch objects that belong to this thread.
    FileWorkReply* reply =
        desktop->runFileWork(saving_->step, [outcome, desktop, name](const SaveProgress& progress) {
            const RecoveryNote noteRecovery = [&](const std::string& sentence) {
                outcome->notes << name + QStringLiteral(": ") + QString::fromStdString(sentence);
            };
            LockWait wait;
            wait.noteWaiting = [desktop](const std::string& sentence) {
                desktop->noteFileWork(QString::fromStdString(sentence));
            };
            outcome->reread = outcome->job.run(progress, noteRecovery, wait);
        });
    connect(reply, &FileWorkReply::finished, this, [this, reply, outcome] {
        // Copied and cleared before anything else, so that isSaving() no longer counts this save
        // and startSave() can take the next one.
        const Save save = *saving_;
        saving_.reset();
        SaveOutcome result = SaveOutcome::saved;
        QStringList alert = outcome->notes;
        try {
            // Rethrown here so that a failure in the work and one in finishSave() are sorted by
            // the same catch blocks.
            if (reply->failure()) std::rethrow_exception(reply->failure());
            if (!outcome->reread) throw SaveCancelled(); // the desktop gave up before the work
            save.episode->finishSave(outcome->job, std::move(*outcome->reread));
        } catch (const SaveCancelled&) {
            result = SaveOutcome::cancelled;
            // Cancelling step 2 of 5 drops steps 3 to 5, while saves queued by other calls still
            // run.
            std::erase_if(savesWaiting_,
                          [&](const Save& later) { return later.batch == save.batch; });
        } catch (const std::exception& error) {
            result = SaveOutcome::failed;
            // Told as every failure about one file is, in the CLI too: the name once, then the
            // step.
            const QString description = failureText(error, outcome->job.path);
            save.episode->setError(description);
            alert << save.episode->fileName() + QStringLiteral(": ") + description;
        }
        // Recovery notes are shown even when the save succeeded.
        if (!alert.isEmpty()) setAlert(alert.join(u'\n'));
        announceEpisodes();
        startSave();
        emit saveFinished(save.episode, result);
        // Comes last, so saveFinished goes out before this handler closes the episode.
        closeAfterSaving(save.episode);
    });
}

// The stored flag tells how the close was asked for. True means close() was called during a save,
// so it runs again and may ask about newer changes. False means the person chose to save first, so
// the episode closes only if it is now clean; after a failed save that left it dirty, it stays
// open. While another save of it is queued or running, the entry is kept for that one.
void Workspace::closeAfterSaving(const std::shared_ptr<Episode>& episode) {
    const auto pending = closeAfterSave_.find(episode->id());
    if (pending == closeAfterSave_.end() || isSaving(*episode)) return;
    const bool askAgain = pending->second;
    closeAfterSave_.erase(pending);
    if (askAgain || !episode->isDirty()) close(episode);
}

void Workspace::close(const std::shared_ptr<Episode>& episode) {
    if (!episode) return;
    if (isSaving(*episode)) {
        closeAfterSave_[episode->id()] = true;
        return;
    }
    if (episode->isDirty()) {
        // The values are the positions of the choices listed below, so both must keep the same
        // order.
        enum { saveFirst, keepOpen, discard };
        platform().ask(
            this, tr("Save changes to \u201c%1\u201d before closing?").arg(episode->fileName()),
            tr("Your changes will be lost if you don\u2019t save them."),
            {{tr("Save"), Choice::Role::accept},
             {tr("Cancel"), Choice::Role::reject},
             {tr("Don\u2019t Save"), Choice::Role::destructive}},
            [this, weak = std::weak_ptr(episode)](int answer) {
                const auto asked = weak.lock();
                // The question may be answered much later, and the weak reference does not keep
                // the episode alive. It can also be held elsewhere after leaving the list, hence
                // the second check.
                if (!asked || !isOpen(*asked)) return; // closed meanwhile
                if (answer == saveFirst) {
                    closeAfterSave_[asked->id()] = false; // closed only if it works
                    save(asked);
                } else if (answer == discard) {
                    // Any other answer, keepOpen included, leaves the episode as it is.
                    remove(asked);
                }
            });
        return;
    }
    remove(episode);
}

void Workspace::remove(const std::shared_ptr<Episode>& episode) {
    const QUuid id = episode->id();
    // Drops a pending close, so no entry outlives the episode it was meant for.
    closeAfterSave_.erase(id);
    const auto first = std::find_if(episodes_.begin(), episodes_.end(),
                                    [&](const auto& open) { return open->id() == id; });
    if (first == episodes_.end()) return;
    // Taken before erasing, to choose the next selection. Removing index 2 of 4 selects the
    // episode that moved into index 2; removing the last, index 3, gives min(3, 2) and selects the
    // new last one.
    const auto index = static_cast<std::size_t>(first - episodes_.begin());
    std::erase_if(episodes_, [&](const auto& open) {
        if (open->id() != id) return false;
        // Others may still hold the episode, and its later changes must not be announced here.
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

// The first filter joins the patterns of the other two, so both kinds can be chosen together.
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
