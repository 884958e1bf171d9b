#pragma once

#include "model/episode.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

namespace vellumark {

class PlatformServices;

// The open episodes, the selection and the one pending alert text. One shared instance.
class Workspace : public QObject {
    Q_OBJECT
public:
    static Workspace& shared();
    // The program installs the desktop's services at start; tests install a fake.
    void setPlatform(PlatformServices* platform);
    PlatformServices& platform() const;

    const std::vector<std::shared_ptr<Episode>>& episodes() const { return episodes_; }
    const std::optional<QUuid>& selection() const { return selection_; }
    void setSelection(std::optional<QUuid> id);
    const std::optional<QString>& alert() const { return alert_; }
    void setAlert(std::optional<QString> text);
    std::shared_ptr<Episode> selected() const;

    // Opens files (and folders: the audio files directly inside them), in order.
    void open(const QStringList& paths);
    void showOpenPanel();
    void save(const std::shared_ptr<Episode>& episode);
    void saveAll();
    void close(const std::shared_ptr<Episode>& episode);

    // Name filters for the open panel.
    static QStringList audioTypes();

signals:
    void episodesChanged(); // opened, closed, or a save announced a change
    void selectionChanged();
    void alertChanged();
    // Any of the above, or a change of an open episode: for views that show everything.
    void changed();

private:
    std::vector<std::shared_ptr<Episode>> episodes_;
    std::optional<QUuid> selection_;
    std::optional<QString> alert_;
    PlatformServices* platform_ = nullptr;
};

} // namespace vellumark
