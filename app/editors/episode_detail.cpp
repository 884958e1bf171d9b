#include "editors/episode_detail.h"

#include "editors/episode_editor.h"

namespace vellumark {

QWidget* makeEpisodeDetail(std::shared_ptr<Episode> episode, QWidget* parent) {
    return new EpisodeEditor(std::move(episode), parent);
}

} // namespace vellumark
