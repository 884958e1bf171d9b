/*
 * Starts an EpisodeEditor whose second half is queued, and passes it to the callback when it
 * reports built. Connecting after construction is early enough, because the queued half needs a
 * later turn of the event loop.
 */
#include "editors/episode_detail.h"

#include "editors/episode_editor.h"

namespace vellumark {

QWidget* buildEpisodeDetail(Workspace& workspace, std::shared_ptr<Episode> episode, QWidget* parent,
                            std::function<void(QWidget*)> whenBuilt) {
    auto* editor = new EpisodeEditor(workspace, std::move(episode), parent,
                                     EpisodeEditor::Building::inTwoTurns);
    editor->hide();
    QObject::connect(editor, &EpisodeEditor::built, editor,
                     [editor, whenBuilt = std::move(whenBuilt)] { whenBuilt(editor); });
    return editor;
}

} // namespace vellumark
