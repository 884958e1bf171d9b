/*
 * Turns the workspace's signals into the notices a Qt view needs, and answers the view's questions
 * straight from the workspace's episodes. Only the row count is kept here, and it changes solely
 * between a begin and an end call, so a view never sees a count it was not told of. data() and the
 * change signal both find their way between row and episode through episodeAt() and indexOf().
 */
#include "shell/episode_list_model.h"

#include "model/workspace.h"

namespace vellumark {

EpisodeListModel::EpisodeListModel(Workspace& workspace, QObject* parent)
    : QAbstractListModel(parent), workspace_(workspace), rows_(int(workspace.episodes().size())) {
    connect(&workspace, &Workspace::episodesChanged, this, [this] {
        beginResetModel();
        rows_ = int(workspace_.episodes().size());
        endResetModel();
    });
    // Episodes arriving as they are read: rows inserted, the rows above kept as they are.
    connect(&workspace, &Workspace::episodesAdded, this, [this](int first, int count) {
        // The last row is inclusive: first 3 and count 2 announce rows 3 to 4. A count of 0 would
        // put the last row before the first, which Qt does not allow.
        beginInsertRows({}, first, first + count - 1);
        rows_ += count;
        endInsertRows();
    });
    // A title or dirty dot: that row only.
    connect(&workspace, &Workspace::episodeChanged, this,
            [this](const std::shared_ptr<Episode>& episode) {
                const QModelIndex row = indexOf(episode->id());
                if (row.isValid()) emit dataChanged(row, row);
            });
}

int EpisodeListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is an episode, and episodes have no children.
    return parent.isValid() ? 0 : rows_;
}

std::shared_ptr<Episode> EpisodeListModel::episodeAt(const QModelIndex& index) const {
    const auto& episodes = workspace_.episodes();
    if (!index.isValid() || index.row() >= int(episodes.size())) return nullptr;
    return episodes[std::size_t(index.row())];
}

QModelIndex EpisodeListModel::indexOf(const QUuid& id) const {
    const auto& episodes = workspace_.episodes();
    for (std::size_t row = 0; row < episodes.size(); ++row)
        if (episodes[row]->id() == id) return index(int(row));
    // Reached for an unknown id. An episode not yet announced also yields an invalid index,
    // because index() checks the row against rowCount().
    return {};
}

QVariant EpisodeListModel::data(const QModelIndex& index, int role) const {
    const auto episode = episodeAt(index);
    if (!episode) return {};
    switch (role) {
    case Qt::DisplayRole: {
        const std::string& title = episode->tags().title;
        return title.empty() ? episode->fileName() : QString::fromStdString(title);
    }
    case Qt::ToolTipRole:
    case FileNameRole:
        return episode->fileName();
    case IsMP3Role:
        return episode->file().format == AudioFormat::mp3;
    case DirtyRole:
        return episode->isDirty();
    case IdRole:
        return episode->id();
    default:
        return {};
    }
}

} // namespace vellumark
