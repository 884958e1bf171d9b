/*
 * Makes an EpisodeEditor for the episode and returns it as a plain QWidget.
 */
#include "views/episode_detail.h"

#include "views/episode_editor.h"

namespace vellumark {

QWidget* makeEpisodeDetail(std::shared_ptr<Episode> episode, QWidget* parent) {
    return new EpisodeEditor(std::move(episode), parent);
}

} // namespace vellumark
