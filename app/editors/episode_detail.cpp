#include "editors/episode_detail.h"

#include "editors/episode_editor.h"

namespace vellumark {

QWidget* makeEpisodeDetail(Workspace& workspace, std::shared_ptr<Episode> episode,
                           QWidget* parent) {
    return new EpisodeEditor(workspace, std::move(episode), parent);
}

} // namespace vellumark
