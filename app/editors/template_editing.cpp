#include "editors/template_editing.h"

#include "editors/template_editor.h"

namespace vellumark {

std::optional<Template> runTemplateEditor(Dialogs& dialogs, QWidget* parent,
                                          const Template& start) {
    TemplateEditor editor(dialogs, start, parent);
    editor.setWindowModality(Qt::WindowModal);
    if (editor.exec() != QDialog::Accepted) return std::nullopt;
    return editor.result();
}

} // namespace vellumark
