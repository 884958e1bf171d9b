/*
 * Asks for a template's name in a modal dialog and returns an edited copy, or nullopt when the
 * dialog is cancelled or closed.
 */
#include "views/template_editing.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace vellumark {

std::optional<Template> runTemplateEditor(QWidget* parent, const Template& start) {
    QDialog dialog(parent);
    dialog.setObjectName("templateEditor");
    dialog.setWindowTitle(QObject::tr("Template"));
    auto* name = new QLineEdit(QString::fromStdString(start.name), &dialog);
    name->setObjectName("templateName");
    // Made without a parent; adding it to the layout below gives it to the dialog.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QFormLayout(&dialog);
    layout->addRow(QObject::tr("Name"), name);
    layout->addRow(buttons);
    dialog.resize(420, dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // Starting from a copy carries over everything but the name unchanged.
    Template edited = start;
    edited.name = name->text().toStdString();
    return edited;
}

} // namespace vellumark
