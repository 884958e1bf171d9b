#pragma once

#include <memory>

class QWidget;

namespace vellumark {

class Episode;
class Workspace;

// The detail area for the selected episode. The main window builds a fresh one whenever the
// selection changes, so any view state inside it lives exactly as long as that selection.
QWidget* makeEpisodeDetail(Workspace& workspace, std::shared_ptr<Episode> episode, QWidget* parent);

} // namespace vellumark
