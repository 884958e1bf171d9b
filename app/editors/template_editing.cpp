/*
 * Shows the template dialog without blocking and turns its closing result into one callback.
 */
#include "editors/template_editing.h"

#include "editors/template_editor.h"

namespace vellumark {

TemplateEditor* openTemplateEditor(Dialogs& dialogs, QWidget* parent, const Template& start,
                                   std::function<void(std::optional<Template>)> finished) {
    auto* editor = new TemplateEditor(dialogs, start, parent);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    // The result code comes from the signal because TemplateEditor::result() hides QDialog's own.
    // Delete-on-close is deferred, so the fields can still be read here.
    QObject::connect(editor, &QDialog::finished, editor,
                     [editor, finished = std::move(finished)](int result) {
                         if (result == QDialog::Accepted)
                             finished(editor->result());
                         else
                             finished(std::nullopt);
                     });
    editor->open();
    return editor;
}

} // namespace vellumark
