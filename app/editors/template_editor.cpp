/*
 * Builds the template form and keeps a working copy in step with it. The name, cover and podcast
 * flag are written to template_ as they change. Text fields work differently: enabled_ holds the
 * ticked names, the typed text stays in the line edits, and result() joins the two on demand. The
 * constructor fills template_ and enabled_ before buildFields() makes the rows, since the rows
 * take their text and ticks from them.
 */
#include "editors/template_editor.h"

#include "widgets/artwork_well.h"
#include "widgets/desktop_look.h"
#include "widgets/form_section.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vellumark {

namespace {

constexpr int tickColumnWidth = 180;

// The flag choices in menu order: "Leave as is" (-1), "Mark as podcast" (1), "Clear" (0).
std::optional<bool> flagFromChoice(int value) {
    // -1 gives nullopt, 1 gives true and 0 gives false, so "Clear" is a real value and not the
    // absence of one.
    if (value < 0) return std::nullopt;
    return value == 1;
}

// Inverse of flagFromChoice(). The results must match the data of the podcast menu's items,
// because the constructor finds the starting entry by them.
int choiceFromFlag(std::optional<bool> flag) {
    return flag ? (*flag ? 1 : 0) : -1;
}

// An empty name is blank too, as the loop finds nothing to reject; " a" is not blank.
bool blankName(const QString& name) {
    for (const QChar c : name)
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) return false;
    return true;
}

// An episode field's label in the secondary colour: a template seldom sets one.
void dimLabel(QCheckBox* tick) {
    QPalette palette = tick->palette();
    const QColor dimmed = secondaryColor(palette);
    // Both roles are set because styles differ in which one they draw a check box's label with.
    for (const auto role : {QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(role, dimmed);
    tick->setPalette(palette);
}

QString labelOf(const std::string& name) {
    const std::string_view label = textFieldLabel(name);
    return QString::fromStdString(std::string(label.empty() ? std::string_view(name) : label));
}

} // namespace

// Goes over Tags::textNames twice, so within each of the two groups the names keep their order
// there.
std::vector<std::string> TemplateEditor::order() {
    std::vector<std::string> names;
    for (const bool episodeField : {false, true})
        for (const std::string_view name : Tags::textNames)
            if (Template::isEpisodeField(name) == episodeField) names.emplace_back(name);
    return names;
}

TemplateEditor::TemplateEditor(Dialogs& dialogs, const Template& start, QWidget* parent)
    : QDialog(parent), template_(start), nameField_(new QLineEdit(this)),
      artworkWell_(new ArtworkWell(dialogs, this)), podcastFlag_(new QComboBox(this)) {
    setObjectName(QStringLiteral("templateEditor"));
    setWindowTitle(tr("Template"));
    setFixedSize(560, 640);
    for (const auto& [name, value] : start.fields) enabled_.insert(name);

    QGroupBox* general = makeSection(QString(), this);
    QFormLayout* form = sectionForm(general);
    nameField_->setObjectName(QStringLiteral("templateName"));
    nameField_->setText(QString::fromStdString(start.name));
    connect(nameField_, &QLineEdit::textChanged, this, [this](const QString& name) {
        template_.name = name.toStdString();
        refreshSaveButton();
    });
    form->addRow(makeFieldLabel(tr("Name"), nameField_, general), nameField_);

    artworkWell_->setArtwork(start.artwork);
    connect(artworkWell_, &ArtworkWell::artworkEdited, this,
            [this](const std::optional<Artwork>& artwork) { template_.artwork = artwork; });
    QLabel* coverLabel = makeFieldLabel(tr("Cover"), artworkWell_, general);
    coverLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto* coverRow = new QHBoxLayout;
    coverRow->addStretch();
    coverRow->addWidget(artworkWell_);
    form->addRow(coverLabel, coverRow);

    podcastFlag_->addItem(tr("Leave as is"), -1);
    podcastFlag_->addItem(tr("Mark as podcast"), 1);
    podcastFlag_->addItem(tr("Clear"), 0);
    // findData() searches the items' data, not their positions: a flag of false gives 0, which is
    // the third entry.
    podcastFlag_->setCurrentIndex(podcastFlag_->findData(choiceFromFlag(start.isPodcast)));
    connect(podcastFlag_, &QComboBox::currentIndexChanged, this,
            [this] { template_.isPodcast = flagFromChoice(podcastFlag_->currentData().toInt()); });
    form->addRow(makeFieldLabel(tr("Podcast flag"), podcastFlag_, general), podcastFlag_);
    form->addRow(makeCaption(tr("Ticked fields overwrite the episode’s when the template is "
                                "applied. Unticked fields are left alone."),
                             general));

    auto* page = new QWidget;
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(16, 16, 16, 16);
    pageColumn->setSpacing(14);
    pageColumn->addWidget(general);
    pageColumn->addWidget(buildFields());
    pageColumn->addStretch();
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);

    // The button box puts Cancel and the default button in the desktop's order, by their roles.
    // Buttons of our own: the standard Save and Cancel carry stock icons on some desktops, which
    // no other button of the program has.
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancelButton = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    saveButton_ = buttons->addButton(tr("Save Template"), QDialogButtonBox::AcceptRole);
    saveButton_->setDefault(true);
    // Buttons in a dialog are auto-default, so Cancel would become the default on getting focus.
    // With this off, Enter still goes to Save Template.
    cancelButton->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* buttonBar = new QHBoxLayout;
    buttonBar->setContentsMargins(12, 12, 12, 12);
    buttonBar->addWidget(buttons);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(scroll, 1);
    column->addWidget(divider);
    column->addLayout(buttonBar);
    // Needed once here, as no edit has happened yet: a start template with a blank name opens with
    // saving disabled.
    refreshSaveButton();
    nameField_->setFocus();
}

QWidget* TemplateEditor::buildFields() {
    QGroupBox* section = makeSection(tr("Fields"), this);
    // A widget holds one layout at a time, so the grid can be installed only after the layout from
    // makeSection() is gone.
    delete section->layout();
    auto* grid = new QGridLayout(section);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
    int row = 0;
    for (const std::string& name : order()) {
        auto* tick = new QCheckBox(labelOf(name), section);
        tick->setFixedWidth(tickColumnWidth);
        tick->setChecked(enabled_.contains(name));
        if (Template::isEpisodeField(name)) dimLabel(tick);
        auto* value = new QLineEdit(section);
        const auto typed = template_.fields.find(name);
        if (typed != template_.fields.end()) value->setText(QString::fromStdString(typed->second));
        value->setAccessibleName(labelOf(name));
        // The name is captured by value, since the list it refers to is gone once the loop ends.
        connect(tick, &QCheckBox::toggled, this, [this, name](bool on) {
            if (on)
                enabled_.insert(name);
            else
                enabled_.erase(name); // the typed text stays in its field
        });
        // textEdited fires for the user's typing, not for setText(), so filling a row doesn't tick
        // it. The tick goes on through toggled, which updates enabled_. Emptying a field by hand
        // ticks it too.
        connect(value, &QLineEdit::textEdited, tick, [tick] { tick->setChecked(true); });
        grid->addWidget(tick, row, 0);
        grid->addWidget(value, row, 1);
        ticks_[name] = tick;
        values_[name] = value;
        ++row;
    }
    return section;
}

Template TemplateEditor::result() const {
    Template made = template_;
    // The copy still holds the opening values, so it is emptied and rebuilt from enabled_. If the
    // start had only a title, and the user unticks it and types into another field, only that
    // other field is in the result. A ticked field left empty is included with an empty string.
    made.fields.clear();
    for (const std::string& name : enabled_)
        made.fields[name] = values_.at(name)->text().toStdString();
    return made;
}

void TemplateEditor::refreshSaveButton() {
    if (saveButton_) saveButton_->setEnabled(!blankName(nameField_->text()));
}

} // namespace vellumark
