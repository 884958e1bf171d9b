#pragma once

#include <QGroupBox>
#include <QLabel>
#include <QString>

class QFormLayout;
class QPlainTextEdit;

namespace vellumark {

// One titled group of a form, its rows in a form layout with labels right of the margin.
QGroupBox* makeSection(const QString& title, QWidget* parent);
QFormLayout* sectionForm(QGroupBox* section);

// Text that matters less (summaries, empty lists) in the secondary colour; captions also in
// the smaller caption font.
void useSecondaryLook(QLabel* label);
void useCaptionLook(QLabel* label);

// A short explanation under a control: smaller text in the secondary colour, wrapped.
QLabel* makeCaption(const QString& text, QWidget* parent);

// A label naming `field` for the eye and for screen readers (mnemonic-free buddy).
QLabel* makeFieldLabel(const QString& text, QWidget* field, QWidget* parent);

// A multi-line text block with its label above it, spanning the whole width of a form.
struct DescriptionBlock {
    QLabel* label;
    QPlainTextEdit* editor;
};
DescriptionBlock addDescriptionBlock(QFormLayout* form, const QString& label, int minimumHeight,
                                     const QString& help);

} // namespace vellumark
