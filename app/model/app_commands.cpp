/*
 * Changes the workspace's selected episode and does nothing when none is selected.
 */
#include "model/app_commands.h"

#include "model/workspace.h"

namespace vellumark {

AppCommands& AppCommands::shared() {
    static AppCommands commands;
    return commands;
}

void AppCommands::applyToSelected(const Template& made) {
    const auto episode = Workspace::shared().selected();
    if (!episode) return;
    // The template works on a copy, so the episode gets its changes in one setTags() call.
    Tags tags = episode->tags();
    made.apply(tags);
    episode->setTags(std::move(tags));
}

void AppCommands::revertSelected() {
    const auto episode = Workspace::shared().selected();
    if (episode) episode->revert();
}

} // namespace vellumark
