#pragma once

#include "template/template.h"

#include <functional>
#include <optional>

class QWidget;

namespace vellumark {

class Dialogs;
class TemplateEditor;

// Opens a dialog, modal to `parent`, that edits a copy of `start`, and returns at once. When it
// closes, `finished` gets the edited template if the user saved, nothing if they cancelled;
// storing it is the caller's job. The dialog goes when closed.
TemplateEditor* openTemplateEditor(Dialogs& dialogs, QWidget* parent, const Template& start,
                                   std::function<void(std::optional<Template>)> finished);

} // namespace vellumark
