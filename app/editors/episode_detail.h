#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace vellumark {

class Episode;
class Workspace;

// The detail area for the selected episode, hidden while it is built over two turns of the event
// loop; `whenBuilt` gets it once it is whole (never if it is deleted first). The main window
// builds a fresh one whenever the selection changes, so any view state inside it lives exactly
// as long as that selection.
QWidget* buildEpisodeDetail(Workspace& workspace, std::shared_ptr<Episode> episode, QWidget* parent,
                            std::function<void(QWidget*)> whenBuilt);

} // namespace vellumark
