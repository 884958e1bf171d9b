#pragma once

#include "io/cover_pool.h"
#include "model/episode.h"
#include "platform/platform_services.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace vellumark {

// The open episodes, the selection and the one pending alert text. The program makes one in
// main and hands it down; tests make their own on a fake platform.
class Workspace : public QObject {
    Q_OBJECT
public:
    explicit Workspace(PlatformServices& platform, QObject* parent = nullptr);
    PlatformServices& platform() const { return platform_; }
    // The covers of the open episodes: a back catalogue carries the show's cover in each, and
    // equal covers are held once.
    CoverPool& covers() { return covers_; }

    const std::vector<std::shared_ptr<Episode>>& episodes() const { return episodes_; }
    const std::optional<QUuid>& selection() const { return selection_; }
    void setSelection(std::optional<QUuid> id);
    const std::optional<QString>& alert() const { return alert_; }
    void setAlert(std::optional<QString> text);
    std::shared_ptr<Episode> selected() const;

    // Opens files (and folders: the audio files directly inside them), in order. A file that
    // is open already (under any spelling, link or hard link) is selected, not opened again.
    void open(const QStringList& paths);
    void showOpenPanel();
    // Saves through platform().runFileWork. A failure sets the episode's error and the alert;
    // a cancelled save is no failure: nothing is reported and the episode stays dirty.
    void save(const std::shared_ptr<Episode>& episode);
    // Saves the dirty episodes in order ("i of n"), stopping at a cancelled one.
    void saveAll();
    // Asks before discarding unsaved changes.
    void close(const std::shared_ptr<Episode>& episode);

    // Name filters for the open panel.
    static QStringList audioTypes();

signals:
    // The list changed (once per open() that added episodes, once per close), or a save
    // announced a change: re-read the whole list.
    void episodesChanged();
    void selectionChanged();
    void alertChanged();
    // One open episode changed (its Episode::changed(), forwarded): re-read that row only.
    void episodeChanged(const std::shared_ptr<Episode>& episode);

private:
    enum class SaveOutcome { saved, failed, cancelled };
    SaveOutcome saveOne(const std::shared_ptr<Episode>& episode, const FileWorkStep& step);
    void announceEpisodes();
    void watch(const std::shared_ptr<Episode>& episode);

    std::vector<std::shared_ptr<Episode>> episodes_;
    std::optional<QUuid> selection_;
    std::optional<QString> alert_;
    PlatformServices& platform_;
    CoverPool covers_;
};

} // namespace vellumark
