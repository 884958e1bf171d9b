#include "model/episode_commands.h"

#include "model/workspace.h"

namespace vellumark {

void applyTemplateToSelected(Workspace& workspace, const Template& made) {
    const auto episode = workspace.selected();
    if (!episode) return;
    Tags tags = episode->tags();
    made.apply(tags);
    episode->setTags(std::move(tags));
}

void revertSelected(Workspace& workspace) {
    if (const auto episode = workspace.selected()) episode->revert();
}

} // namespace vellumark
