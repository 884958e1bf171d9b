/*
 * Builds the pieces that forms are made of: titled groups, labels, captions and multi-line
 * editors, all with the same spacing and look. A form starts with makeSection, sectionForm gives
 * back its layout, and rows are added to that. Widgets made here belong to the parent given, so
 * the pointers returned are not for the caller to delete.
 */
#include "widgets/form_section.h"

#include "widgets/desktop_look.h"

#include <QFormLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vellumark {

QGroupBox* makeSection(const QString& title, QWidget* parent) {
    auto* section = new QGroupBox(title, parent);
    section->setObjectName(QStringLiteral("formSection"));
    auto* form = new QFormLayout(section);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setHorizontalSpacing(12);
    form->setVerticalSpacing(8);
    return section;
}

QFormLayout* sectionForm(QGroupBox* section) {
    // The cast is unchecked, so pass a box from makeSection, whose layout is a QFormLayout.
    return static_cast<QFormLayout*>(section->layout());
}

void useSecondaryLook(QLabel* label) {
    QPalette palette = label->palette();
    // The colour comes from the label's own text colour with a fixed alpha, so a second call
    // changes nothing.
    palette.setColor(QPalette::WindowText, secondaryColor(palette));
    label->setPalette(palette);
}

void useCaptionLook(QLabel* label) {
    // Works from the label's current font, so each call shrinks it again: 10 points become 8.5,
    // then about 7.2. Call it once per label.
    label->setFont(captionFont(label->font()));
    useSecondaryLook(label);
}

QLabel* makeCaption(const QString& text, QWidget* parent) {
    auto* caption = new QLabel(text, parent);
    useCaptionLook(caption);
    caption->setWordWrap(true);
    return caption;
}

QLabel* makeFieldLabel(const QString& text, QWidget* field, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(field);
    field->setAccessibleName(text);
    return label;
}

DescriptionBlock addDescriptionBlock(QFormLayout* form, const QString& label, int minimumHeight,
                                     const QString& help) {
    // The form must already be set on a widget, which becomes the parent of the label and the
    // editor.
    QWidget* parent = form->parentWidget();
    auto* editor = new QPlainTextEdit(parent);
    editor->setMinimumHeight(minimumHeight);
    // Tab moves on to the next field instead of typing a tab character.
    editor->setTabChangesFocus(true);
    editor->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Room for a few lines without pushing the form apart; longer text scrolls.
    editor->setFixedHeight(minimumHeight + editor->fontMetrics().lineSpacing());
    DescriptionBlock block{makeFieldLabel(label, editor, parent), editor};
    block.label->setToolTip(help);
    editor->setToolTip(help);
    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(block.label);
    column->addWidget(editor);
    // A layout added without a label takes both columns.
    form->addRow(column);
    return block;
}

} // namespace vellumark
