#pragma once

#include <QAbstractListModel>
#include <QUuid>
#include <memory>

namespace vellumark {

class Episode;
class Workspace;

// The open episodes as a list, in opening order. A row is re-read when its episode changes.
class EpisodeListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { FileNameRole = Qt::UserRole + 1, IsMP3Role, DirtyRole, IdRole };

    explicit EpisodeListModel(Workspace& workspace, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    std::shared_ptr<Episode> episodeAt(const QModelIndex& index) const;
    QModelIndex indexOf(const QUuid& id) const;

private:
    Workspace& workspace_;
    int rows_; // as last announced: the workspace's list runs ahead of it while rows go in
};

} // namespace vellumark
