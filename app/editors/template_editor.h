#pragma once

#include "template/template.h"

#include <QDialog>
#include <map>
#include <set>
#include <string>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vellumark {

class ArtworkWell;
class Dialogs;

// The dialog in which a template is built: name, cover, what it does to the podcast flag, and
// a ticked text field for each field it overwrites. Typing into a field ticks it; unticking
// keeps the text, so ticking again brings it back.
class TemplateEditor : public QDialog {
    Q_OBJECT
public:
    // `dialogs` ask for cover files.
    TemplateEditor(Dialogs& dialogs, const Template& start, QWidget* parent = nullptr);

    // The text fields in the order shown: show fields first, the four episode fields last.
    static std::vector<std::string> order();

    // The template as it would be saved now: only ticked fields, with their typed text.
    Template result() const;

    QLineEdit* nameField() const { return nameField_; }
    QComboBox* podcastFlagPicker() const { return podcastFlag_; }
    ArtworkWell* artworkWell() const { return artworkWell_; }
    QPushButton* saveButton() const { return saveButton_; }
    QCheckBox* tick(const std::string& name) const { return ticks_.at(name); }
    QLineEdit* valueField(const std::string& name) const { return values_.at(name); }

private:
    QWidget* buildFields();
    void refreshSaveButton();

    Template template_;
    std::set<std::string> enabled_;
    QLineEdit* nameField_;
    ArtworkWell* artworkWell_;
    QComboBox* podcastFlag_;
    QPushButton* saveButton_ = nullptr;
    std::map<std::string, QCheckBox*> ticks_;
    std::map<std::string, QLineEdit*> values_;
};

} // namespace vellumark
