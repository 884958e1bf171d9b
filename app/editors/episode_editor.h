#pragma once

#include "records/tags.h"

#include <QScrollArea>
#include <map>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace vellumark {

class ArtworkWell;
struct TagChange;
class ChapterEditor;
class Episode;
class GenreField;
class Workspace;

// The form for one episode: cover, file summary, every tag field, chapters with, for M4A, the
// QuickTime chapter track option (which chapter pictures and links need) and, for MP3, the
// ID3v1 option. Every keystroke goes straight
// into the episode's working tags; Save and
// Revert act on this one episode. Its window title is the episode's name, with " — Edited"
// while there are unsaved changes (the main window shows it).
class EpisodeEditor : public QScrollArea {
    Q_OBJECT
public:
    // How the form is built: whole before the constructor returns, or in two turns of the event
    // loop (the sections first; the page's layout and the episode's values in it next), so
    // neither turn holds the window up for long. built() tells when it is whole.
    enum class Building { whole, inTwoTurns };
    EpisodeEditor(Workspace& workspace, std::shared_ptr<Episode> episode, QWidget* parent = nullptr,
                  Building building = Building::whole);

    const std::shared_ptr<Episode>& episode() const { return episode_; }
    // "MP3 · 1:02:03 · 48.2 MB"
    QString summary() const;

    QPushButton* saveButton() const { return saveButton_; }
    QPushButton* revertButton() const { return revertButton_; }
    ArtworkWell* artworkWell() const { return artworkWell_; }
    ChapterEditor* chapterEditor() const { return chapterEditor_; }
    GenreField* genreField() const { return genreField_; }
    // The single-line field of a text member, by member name ("title", "feed", …).
    QLineEdit* lineEdit(const std::string& name) const;
    QPlainTextEdit* descriptionEditor(const std::string& name) const;

    void save();
    void revert();

signals:
    void built();

private:
    void buildRest();
    bool isMP3() const;
    QWidget* buildHeader(QWidget* page);
    QWidget* buildTextSection(QWidget* page, const QString& title, int firstRow, int rowCount);
    QWidget* buildChapterSection(QWidget* page);
    QWidget* buildCompatibilitySection(QWidget* page);
    void addTextRow(QWidget* section, int row);
    void editTags(const std::function<void(Tags&)>& change);
    void showEpisode();
    void showTags(const TagChange& change);
    void showOptions();
    void showDirtiness();
    void showChapterTrackChoice();

    Workspace& workspace_;
    std::shared_ptr<Episode> episode_;
    QWidget* page_;
    QVBoxLayout* column_;
    std::map<std::string, QLineEdit*> lineEdits_;
    std::map<std::string, QPlainTextEdit*> descriptions_;
    ArtworkWell* artworkWell_ = nullptr;
    GenreField* genreField_ = nullptr;
    ChapterEditor* chapterEditor_ = nullptr;
    QCheckBox* podcastToggle_ = nullptr;
    QCheckBox* writeV1Toggle_ = nullptr;
    QCheckBox* chapterTrackToggle_ = nullptr; // M4A only
    QLabel* chapterTrackWarning_ = nullptr;
    QLabel* chapterTrackFooter_ = nullptr;
    QLabel* chapterPicturesNote_ = nullptr; // M4A only
    QPushButton* saveButton_ = nullptr;
    QPushButton* revertButton_ = nullptr;
    QLabel* summaryLabel_ = nullptr;
};

} // namespace vellumark
