/*
 * Moves fields between templates and an episode's working tags, changing a copy so that setTags()
 * signals one edit.
 */
#include "model/episode_commands.h"

#include "model/episode.h"

namespace vellumark {

void applyTemplate(Episode& episode, const Template& made) {
    Tags tags = episode.tags();
    made.apply(tags);
    episode.setTags(std::move(tags));
}

Template templateFromEpisode(const Episode& episode) {
    const Tags& tags = episode.tags();
    return Template::from(tags, tags.album.empty() ? "New Template" : tags.album);
}

} // namespace vellumark
