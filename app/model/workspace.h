#pragma once

#include "io/cover_pool.h"
#include "model/episode.h"
#include "platform/platform_services.h"

#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vellumark {

// The open episodes, the selection and the one pending alert text.
class Workspace : public QObject {
    Q_OBJECT
public:
    // The program makes one in main and hands it down; tests make their own on a fake platform.
    explicit Workspace(PlatformServices& platform, QObject* parent = nullptr);
    ~Workspace() override;
    PlatformServices& platform() const { return platform_; }

    const std::vector<std::shared_ptr<Episode>>& episodes() const { return episodes_; }
    const std::optional<QUuid>& selection() const { return selection_; }
    void setSelection(std::optional<QUuid> id);
    const std::optional<QString>& alert() const { return alert_; }
    void setAlert(std::optional<QString> text);
    std::shared_ptr<Episode> selected() const;

    // Opens files (and folders: the audio files directly inside them) and returns at once: they
    // are read on worker threads and added from the event loop in the named order
    // (episodesAdded), the last one named selected at the end (openingFinished). A file that is
    // open already (under any spelling, link or hard link) is selected, not opened again. An
    // open while another runs waits for it.
    void open(const QStringList& paths);
    bool isOpening() const { return bool(opening_); }
    // Stops reading (the episodes added so far stay) and drops the opens waiting.
    void cancelOpening();
    void showOpenPanel();

    enum class SaveOutcome { saved, failed, cancelled };
    Q_ENUM(SaveOutcome)
    // Saves through platform().runFileWork, one save at a time: a save asked for while another
    // runs waits for it, and an episode already waiting is not queued twice. Ends with
    // saveFinished. A failure sets the episode's error and the alert; a cancelled save is no
    // failure: nothing is reported and the episode stays dirty.
    void save(const std::shared_ptr<Episode>& episode);
    // Saves the dirty episodes in order ("i of n"), stopping at a cancelled one.
    void saveAll();
    // Whether a save runs or waits (of this episode).
    bool isSaving() const { return bool(saving_); }
    bool isSaving(const Episode& episode) const;
    // Asks before discarding unsaved changes (returning before the answer). An episode being
    // saved is closed once its save has ended (asking then if it is still dirty).
    void close(const std::shared_ptr<Episode>& episode);

    // Name filters for the open panel.
    static QStringList audioTypes();

signals:
    // The list changed (once per close), or a save announced a change: re-read the whole list.
    void episodesChanged();
    // `count` episodes were added at the end of the list, from `first` on.
    void episodesAdded(int first, int count);
    // Of the files an open names (folders expanded), `read` were read and taken in; `count` is 0
    // until the folders have been looked into.
    void openingProgress(int read, int count);
    // One open() has taken in all it named, or was cancelled.
    void openingFinished();
    void saveFinished(const std::shared_ptr<Episode>& episode,
                      vellumark::Workspace::SaveOutcome outcome);
    void selectionChanged();
    void alertChanged();
    // One open episode changed (its Episode::changed(), forwarded): re-read that row only.
    void episodeChanged(const std::shared_ptr<Episode>& episode);

private:
    struct Opening;
    // A save running or waiting: "index of count" of a batch.
    struct Save {
        std::shared_ptr<Episode> episode;
        FileWorkStep step;
        int batch = 0;
    };
    bool isOpen(const Episode& episode) const;
    bool isWaitingToSave(const Episode& episode) const;
    // Takes the episode out of the list, unsaved changes and all.
    void remove(const std::shared_ptr<Episode>& episode);
    void startOpening();
    void takeRead();
    void finishOpening();
    void startSave();
    void saveEnded(const Save& save, FileWorkReply& reply);
    void closeAfterSaving(const std::shared_ptr<Episode>& episode);
    void announceEpisodes();
    void watch(const std::shared_ptr<Episode>& episode);

    std::vector<std::shared_ptr<Episode>> episodes_;
    std::optional<QUuid> selection_;
    std::optional<QString> alert_;
    PlatformServices& platform_;
    // The covers of the open episodes: a back catalogue carries the show's cover in each, and
    // equal covers are held once. Shared with readers that may outlive an open.
    std::shared_ptr<CoverPool> covers_ = std::make_shared<CoverPool>();
    std::unique_ptr<Opening> opening_;
    std::deque<QStringList> openingsWaiting_;
    std::unique_ptr<Save> saving_;
    std::deque<Save> savesWaiting_;
    int saveBatches_ = 0;
    // Episodes to close once their saves end: whether to ask again if still dirty.
    std::map<QUuid, bool> closeAfterSave_;
    // Last, so it goes first: its destructor waits for readers still finishing a file.
    QThreadPool readers_;
};

} // namespace vellumark
