#pragma once

#include "template/template.h"

#include <optional>

class QWidget;

namespace vellumark {

class Dialogs;

// Edits a copy of `start` in a modal dialog; the edited template when the user saves, absent
// when they cancel. Storing it is the caller's job.
std::optional<Template> runTemplateEditor(Dialogs& dialogs, QWidget* parent, const Template& start);

} // namespace vellumark
