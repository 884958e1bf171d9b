/*
 * Builds the form for one episode and keeps it and the episode in step. The constructor lays out
 * the header, three text sections driven by one table, and the chapters; buildRest adds what
 * remains, connects the episode's signals and fills in the values. A user's change goes from the
 * control to the episode, through editTags, editChapters or an option setter. Changes reported by
 * the episode come back through showTags and showOptions, which touch a text control just when its
 * text differs, so the two directions do not chase each other.
 */
#include "editors/episode_editor.h"

#include "base/time_text.h"
#include "editors/chapter_editor.h"
#include "model/chapter_files.h"
#include "model/episode.h"
#include "model/workspace.h"
#include "widgets/artwork_well.h"
#include "widgets/file_name_label.h"
#include "widgets/form_section.h"
#include "widgets/genre_field.h"

#include <QCheckBox>
#include <QDate>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QUndoCommand>
#include <QVBoxLayout>

namespace vellumark {

namespace {

// Picks the widget addTextRow builds: a plain line edit, the genre field, or a block of several
// lines.
enum class Control { line, genre, description };

// One text member's row: label, prompt and help by file format, in form order.
struct TextRow {
    // Serves as the key everywhere: for reading and writing the field in Tags, for the maps of
    // editors, and for asking a TagChange whether the field changed. It is not shown to the user.
    const char* name;
    const char* label;
    Control control;
    // Placeholder text, used by the line rows alone.
    const char* prompt;
    const char* helpM4A;
    const char* helpMP3;
};

// Recognised by its address, not its text, so a row has to name this very constant. It is replaced
// by the year before anything is shown and is never translated.
const char* const yearPrompt = "\x01"; // stands for the current year

// Texts in the translation context of the editor, which translates them where it shows them.
const TextRow textRows[] = {
    // "Episode"
    {"title", QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "Title"), Control::line, "", "", ""},
    {"subtitle", QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "Subtitle"), Control::line, "",
     QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "The short description (desc atom)."),
     QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "A one-line summary (TIT3 frame).")},
    {"track", QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "Track"), Control::line,
     QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "12 or 12/40"), "", ""},
    {"year", QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "Year"), Control::line, yearPrompt, "",
     ""},
    {"episodeDescription", QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "Description"),
     Control::description, "",
     QT_TRANSLATE_NOOP(
         "vellumark::EpisodeEditor",
         "Written to the lyrics atom (©lyr), which podcast apps show as the episode description."),
     QT_TRANSLATE_NOOP("vellumark::EpisodeEditor",
                       "Written to the lyrics frame (USLT), which podcast apps show as the episode "
                       "description.")},
    // "Show"
    {"album", QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "Podcast (album)"), Control::line, "",
     "", ""},
    {"artist", QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "Artist"), Control::line, "", "", ""},
    {"albumArtist", QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "Album artist"), Control::line,
     "", "", ""},
    {"genre", QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "Genre"), Control::genre, "", "", ""},
    {"category", QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "Category"), Control::line, "",
     QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "catg atom"),
     QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "TCAT frame")},
    {"keywords", QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "Keywords"), Control::line,
     QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "comma, separated"), "", ""},
    {"podcastDescription", QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "Show description"),
     Control::description, "", QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "ldes atom"),
     QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "TDES frame")},
    // "Links and credits"
    {"feed", QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "Feed URL"), Control::line,
     QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "https://"),
     QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "purl atom"),
     QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "WFED frame")},
    {"podcastID", QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "Podcast ID"), Control::line, "",
     QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "egid atom"),
     QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "TGID frame")},
    {"url", QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "Website"), Control::line,
     QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "https://"), "", ""},
    {"composer", QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "Composer"), Control::line, "", "",
     ""},
    {"copyright", QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "Copyright"), Control::line, "", "",
     ""},
    {"comment", QT_TRANSLATE_NOOP("vellumark::EpisodeEditor", "Comment"), Control::line, "", "",
     ""},
};
// These cut the table into its three sections by position: rows 0 to 4, 5 to 11 and 12 to 17, 18
// in all. A row added to the table needs the matching count raised, or the later sections start at
// the wrong row.
constexpr int episodeRows = 5, showRows = 7, linkRows = 6;

QString qText(const std::string& text) {
    return QString::fromStdString(text);
}

// The lines of the form are written as the user types; only a change from outside (revert,
// a template, a save) is copied back, so the caret and the undo history stay as they were.
void showText(QLineEdit* edit, const std::string& text) {
    const QString shown = qText(text);
    if (edit->text() != shown) edit->setText(shown);
}

// One label column for the whole form, so the fields of every section start at the same x.
void alignLabelColumns(QWidget* page) {
    // Two passes are needed, as the widest label is known only after all forms have been measured.
    // Labels of 60, 90 and 75 all end up at least 90 wide. Rows that span the form have no label
    // item and are passed over.
    std::vector<QWidget*> labels;
    int widest = 0;
    for (auto* form : page->findChildren<QFormLayout*>())
        for (int row = 0; row < form->rowCount(); ++row)
            if (QLayoutItem* item = form->itemAt(row, QFormLayout::LabelRole);
                item && item->widget()) {
                labels.push_back(item->widget());
                widest = std::max(widest, item->widget()->sizeHint().width());
            }
    for (QWidget* label : labels) {
        label->setMinimumWidth(widest);
        // A label made of another kind of widget still gets the common width, but just a QLabel
        // has a text alignment to set.
        if (auto* text = qobject_cast<QLabel*>(label))
            text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
}

// Ticks the QuickTime box along with the chapter picture it is made for.
class ChapterTrackTick : public QUndoCommand {
public:
    // The parent command owns this one and runs it along with itself, so nobody else has to keep
    // or delete it.
    ChapterTrackTick(std::shared_ptr<Episode> episode, QUndoCommand* parent)
        : QUndoCommand(parent), episode_(std::move(episode)) {}
    void redo() override { episode_->setWriteQuickTimeChapters(true); }
    // Always unticks instead of restoring a remembered state. That is correct because the command
    // is created only while the option is off.
    void undo() override { episode_->setWriteQuickTimeChapters(false); }

private:
    // Shared ownership, so the episode lives at least as long as a command in the undo history
    // that may still change it.
    std::shared_ptr<Episode> episode_;
};

} // namespace

// Everything up to the chapters is built at once, and the rest either here or in a later turn of
// the event loop. With Building::whole, built is emitted before the constructor returns, so a
// caller's later connection does not hear it.
EpisodeEditor::EpisodeEditor(Workspace& workspace, std::shared_ptr<Episode> episode,
                             QWidget* parent, Building building)
    : QScrollArea(parent), workspace_(workspace), episode_(std::move(episode)),
      page_(new QWidget(this)), column_(new QVBoxLayout(page_)) {
    setObjectName(QStringLiteral("episodeEditor"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    // The page scrolls to each field Tab reaches; the frame itself is no stop of its own.
    setFocusPolicy(Qt::NoFocus);

    page_->hide(); // until it is whole
    column_->setContentsMargins(20, 16, 20, 20);
    column_->setSpacing(14);
    column_->addWidget(buildHeader(page_));
    column_->addWidget(buildTextSection(page_, tr("Episode"), 0, episodeRows));
    column_->addWidget(buildTextSection(page_, tr("Show"), episodeRows, showRows));
    column_->addWidget(
        buildTextSection(page_, tr("Links and credits"), episodeRows + showRows, linkRows));
    column_->addWidget(buildChapterSection(page_));
    if (building == Building::whole)
        buildRest();
    else
        QMetaObject::invokeMethod(this, &EpisodeEditor::buildRest, Qt::QueuedConnection);
}

// Completes the page in a fixed order: the last section, then the stretch below it, then the label
// widths, which need every form in place. The page goes into the scroll area only after that, so
// it is not laid out again for each part.
void EpisodeEditor::buildRest() {
    if (isMP3()) column_->addWidget(buildCompatibilitySection(page_));
    column_->addStretch();
    alignLabelColumns(page_);
    setWidget(page_);

    // Each change updates what it touched: a keystroke in one field re-reads only that field.
    connect(episode_.get(), &Episode::tagsChanged, this, [this](const TagChange& change) {
        showTags(change);
        showDirtiness();
    });
    connect(episode_.get(), &Episode::optionsChanged, this, [this] {
        showOptions();
        showDirtiness();
    });
    connect(episode_.get(), &Episode::fileChanged, this, [this] {
        showOptions();
        // The summary asks the file system for the size, so it is renewed when the file changes
        // and not with each tag edit.
        summaryLabel_->setText(summary());
        showDirtiness();
    });
    // Reads everything once, after the connections are made. Whatever changed in the episode
    // between the two turns is picked up here, although no signal handler was there to see it.
    showEpisode();
    emit built();
}

bool EpisodeEditor::isMP3() const {
    return episode_->file().format == AudioFormat::mp3;
}

// Joins the parts that are known: always the format, then the duration if the file has one, then
// the size if the file exists. Sizes count in thousands with one decimal, so 38,200,000 bytes
// reads as 38.2 MB in an English locale.
QString EpisodeEditor::summary() const {
    QStringList parts{isMP3() ? QStringLiteral("MP3") : QStringLiteral("M4A")};
    if (const auto duration = episode_->file().duration)
        parts << qText(TimeText::format(*duration));
    const QFileInfo info(episode_->url());
    if (info.exists())
        parts << QLocale().formattedDataSize(info.size(), 1, QLocale::DataSizeSIFormat);
    return parts.join(QStringLiteral(" · "));
}

QWidget* EpisodeEditor::buildHeader(QWidget* page) {
    auto* section = new QGroupBox(page);
    section->setObjectName(QStringLiteral("formSection"));
    section->setAccessibleName(tr("Episode file"));
    artworkWell_ = new ArtworkWell(workspace_.platform(), section);
    // The well hands over an optional picture, and an empty one takes the episode's artwork away.
    connect(artworkWell_, &ArtworkWell::artworkEdited, this,
            [this](const std::optional<Artwork>& artwork) {
                editTags([&](Tags& tags) { tags.artwork = artwork; });
            });

    auto* name = new FileNameLabel(episode_->fileName(), section);
    QFont headline = name->font();
    // Scales the platform's own font, so a 10 point default becomes 11.5 and a larger one grows
    // with it.
    headline.setPointSizeF(headline.pointSizeF() * 1.15);
    headline.setBold(true);
    name->setFont(headline);

    summaryLabel_ = new QLabel(summary(), section);
    summaryLabel_->setObjectName(QStringLiteral("episodeSummary"));
    useSecondaryLook(summaryLabel_);
    summaryLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    podcastToggle_ = new QCheckBox(tr("Mark as podcast episode"), section);
    podcastToggle_->setToolTip(
        isMP3() ? tr("Writes the PCST frame. Players then file the episode as a podcast, "
                     "not music.")
                : tr("Writes the pcst atom."));
    // toggled also fires when showTags sets the box. The value written is then the one the tags
    // already have.
    connect(podcastToggle_, &QCheckBox::toggled, this,
            [this](bool on) { editTags([on](Tags& tags) { tags.isPodcast = on; }); });

    saveButton_ = new QPushButton(tr("Save"), section);
    saveButton_->setDefault(true);
    revertButton_ = new QPushButton(tr("Revert"), section);
    connect(saveButton_, &QPushButton::clicked, this, &EpisodeEditor::save);
    connect(revertButton_, &QPushButton::clicked, this, &EpisodeEditor::revert);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(saveButton_);
    buttons->addWidget(revertButton_);
    buttons->addStretch();

    auto* details = new QVBoxLayout;
    details->setSpacing(6);
    details->addWidget(name);
    details->addWidget(summaryLabel_);
    details->addWidget(podcastToggle_);
    details->addSpacing(4);
    // Takes up the spare height, so the buttons sit at the bottom of the column beside the
    // artwork.
    details->addStretch();
    details->addLayout(buttons);

    auto* row = new QHBoxLayout(section);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(16);
    row->addWidget(artworkWell_, 0, Qt::AlignTop);
    row->addLayout(details, 1);
    return section;
}

// Adds the table rows from firstRow up to, but not including, firstRow + rowCount; 5 and 7 give
// rows 5 to 11.
QWidget* EpisodeEditor::buildTextSection(QWidget* page, const QString& title, int firstRow,
                                         int rowCount) {
    QGroupBox* section = makeSection(title, page);
    for (int row = firstRow; row < firstRow + rowCount; ++row) addTextRow(section, row);
    return section;
}

// Makes the control for one table row and connects it to the tag of the same name. Line edits and
// description editors are also entered in a map under that name, which is how showTags finds them
// later; the genre field has a member of its own.
void EpisodeEditor::addTextRow(QWidget* section, int row) {
    const TextRow& spec = textRows[row];
    const std::string name = spec.name;
    QFormLayout* form = sectionForm(static_cast<QGroupBox*>(section));
    const QString help = tr(isMP3() ? spec.helpMP3 : spec.helpM4A);
    // One writer for the line and genre controls. It holds the name by value, because it runs long
    // after this method has returned.
    auto write = [this, name](const QString& text) {
        editTags([&](Tags& tags) { tags.setField(name, text.toStdString()); });
    };
    switch (spec.control) {
    case Control::description: {
        const DescriptionBlock block =
            addDescriptionBlock(form, tr(spec.label), name == "episodeDescription" ? 70 : 54, help);
        descriptions_[name] = block.editor;
        connect(block.editor, &QPlainTextEdit::textChanged, this,
                [this, name, edit = block.editor] {
                    // textChanged fires for setPlainText as well as for typing, so text copied in
                    // by showTags arrives here too. It equals the tag by then and is not written
                    // back. A missing field counts as empty, so showing it does not create one.
                    if (edit->toPlainText() != qText(episode_->tags().field(name).value_or("")))
                        editTags([&](Tags& tags) {
                            tags.setField(name, edit->toPlainText().toStdString());
                        });
                });
        return;
    }
    case Control::genre: {
        genreField_ = new GenreField(section);
        form->addRow(makeFieldLabel(tr(spec.label), genreField_->lineEdit(), section), genreField_);
        connect(genreField_, &GenreField::genreEdited, this, write);
        // The genre has its own line edit inside the field, and connecting it here makes Return
        // save as in the other lines.
        connect(genreField_->lineEdit(), &QLineEdit::returnPressed, this, &EpisodeEditor::save);
        return;
    }
    case Control::line:
        break;
    }
    auto* edit = new QLineEdit(section);
    edit->setClearButtonEnabled(false);
    edit->setToolTip(help);
    QString prompt =
        spec.prompt == yearPrompt ? QString::number(QDate::currentDate().year()) : tr(spec.prompt);
    // The field stays in the form so both formats have the same rows, but it takes no typing. The
    // placeholder says why, and replaces the usual prompt before it is set.
    if (name == "url" && !isMP3()) {
        prompt = tr("Not stored in M4A files");
        edit->setEnabled(false);
    }
    edit->setPlaceholderText(prompt);
    lineEdits_[name] = edit;
    // textEdited is sent for typing but not for setText, so values copied in by showText do not
    // come back as edits. That is why no comparison is needed here, unlike in the description
    // blocks.
    connect(edit, &QLineEdit::textEdited, this, write);
    connect(edit, &QLineEdit::returnPressed, this, &EpisodeEditor::save);
    QLabel* label = makeFieldLabel(tr(spec.label), edit, section);
    label->setToolTip(help);
    form->addRow(label, edit);
}

QWidget* EpisodeEditor::buildChapterSection(QWidget* page) {
    QGroupBox* section = makeSection(tr("Chapters"), page);
    // Every row spans the section, and a form layout gives the wrapped footer less height than
    // it lays it out with, so the grid's buttons ran into its last row: a plain column instead.
    delete section->layout();
    // A widget takes a new layout only when it has none, so the form layout has to be deleted
    // before this line.
    auto* rows = new QVBoxLayout(section);
    rows->setSpacing(8);
    chapterEditor_ =
        new ChapterEditor(workspace_.platform(), isMP3(), episode_->file().duration, section);
    // The grid edits the episode's chapters in place, one cell at a time.
    chapterEditor_->attachChapters(
        {[episode = episode_.get()]() -> const Chapters& { return episode->tags().chapters; },
         [episode = episode_.get()](const std::function<void(Chapters&)>& change) {
             episode->editChapters(change);
         }});
    chapterEditor_->setAudio(episode_->url());
    connect(chapterEditor_, &ChapterEditor::importRequested, this,
            [this] { importChapters(workspace_, *episode_); });
    connect(chapterEditor_, &ChapterEditor::exportRequested, this,
            [this] { exportChapters(workspace_, *episode_); });
    rows->addWidget(chapterEditor_);
    // An MP3 ends here, without the toggle, the note, the warning and the footer. showTags and
    // showOptions test chapterTrackToggle_ before they call showChapterTrackChoice, which uses all
    // of them.
    if (isMP3()) return section;
    chapterTrackToggle_ = new QCheckBox(tr("Also write a QuickTime chapter track"), section);
    connect(chapterTrackToggle_, &QCheckBox::toggled, this,
            [this](bool on) { episode_->setWriteQuickTimeChapters(on); });
    // An M4A keeps chapter pictures only in the QuickTime track: setting one ticks the box, and
    // undoing that picture unticks it again.
    chapterEditor_->setPictureEditHook([this](QUndoCommand* edit) {
        // The new command hands itself to its parent, so no pointer is kept. When the option is
        // already on, none is made, and undoing the picture then leaves the box ticked.
        if (!episode_->writeQuickTimeChapters()) new ChapterTrackTick(episode_, edit);
    });
    rows->addWidget(chapterTrackToggle_);
    chapterPicturesNote_ = makeCaption(QString(), section);
    chapterPicturesNote_->setObjectName(QStringLiteral("chapterPicturesNote"));
    chapterTrackWarning_ = new QLabel(section);
    // One text line high, so the icon matches the caption beside it at any font size.
    const int side = fontMetrics().height();
    chapterTrackWarning_->setPixmap(
        QIcon::fromTheme(QStringLiteral("dialog-warning"),
                         style()->standardIcon(QStyle::SP_MessageBoxWarning))
            .pixmap(side, side));
    chapterTrackWarning_->setAlignment(Qt::AlignTop);
    chapterTrackFooter_ = makeCaption(QString(), section);
    chapterTrackFooter_->setObjectName(QStringLiteral("quickTimeFooter"));
    auto* footer = new QHBoxLayout;
    footer->setSpacing(6);
    footer->addWidget(chapterTrackWarning_, 0, Qt::AlignTop);
    auto* captions = new QVBoxLayout;
    captions->setSpacing(6);
    captions->addWidget(chapterPicturesNote_);
    captions->addWidget(chapterTrackFooter_);
    footer->addLayout(captions, 1);
    rows->addLayout(footer);
    return section;
}

// Called for MP3 files alone, so an M4A form has no writeV1Toggle_, and showOptions tests for
// that.
QWidget* EpisodeEditor::buildCompatibilitySection(QWidget* page) {
    QGroupBox* section = makeSection(tr("Compatibility"), page);
    QFormLayout* form = sectionForm(section);
    writeV1Toggle_ = new QCheckBox(tr("Also write an ID3v1 trailer"), section);
    connect(writeV1Toggle_, &QCheckBox::toggled, this,
            [this](bool on) { episode_->setWriteV1(on); });
    form->addRow(writeV1Toggle_);
    form->addRow(makeCaption(tr("A short, Latin-only copy of title, artist, album and year for "
                                "very old players and car stereos."),
                             section));
    return section;
}

// Finds a one-line control by its table name. The genre is answered from its own field, as it is
// not in the map; an unknown name or one of a description gives null.
QLineEdit* EpisodeEditor::lineEdit(const std::string& name) const {
    if (name == "genre") return genreField_->lineEdit();
    const auto found = lineEdits_.find(name);
    return found == lineEdits_.end() ? nullptr : found->second;
}

// Covers the description rows only; any other name gives null.
QPlainTextEdit* EpisodeEditor::descriptionEditor(const std::string& name) const {
    const auto found = descriptions_.find(name);
    return found == descriptions_.end() ? nullptr : found->second;
}

// The change is made on a copy and handed over whole, so the episode gets one finished set of tags
// however many fields the change touches.
void EpisodeEditor::editTags(const std::function<void(Tags&)>& change) {
    Tags tags = episode_->tags();
    change(tags);
    episode_->setTags(std::move(tags));
}

void EpisodeEditor::save() {
    // Return in a line calls this too, even while the Save button is disabled, so the check cannot
    // be left to the button.
    if (episode_->isDirty()) workspace_.save(episode_);
}

void EpisodeEditor::revert() {
    // No control is reset here: the form follows through the signals connected in buildRest.
    episode_->revert();
}

// Brings the box and its captions in line with the episode and its file. With the option on, the
// footer explains what is saved. With it off, the footer and the warning icon appear only if the
// file already has a track that saving would remove; for a file without one, both are hidden. The
// pictures note depends on the chapters instead, and only its wording follows the option.
void EpisodeEditor::showChapterTrackChoice() {
    const bool writing = episode_->writeQuickTimeChapters();
    // If this changes the box, its toggled handler sets the option to the value just read from it,
    // so nothing new is written.
    chapterTrackToggle_->setChecked(writing);
    const auto& mp4 = episode_->file().mp4;
    // Without the choice, only a file that already has a track needs a word of warning.
    const bool warn = !writing && mp4 && mp4->quickTimeChapters;
    chapterTrackWarning_->setVisible(warn);
    chapterTrackFooter_->setVisible(writing || warn);
    chapterTrackFooter_->setText(
        writing ? tr("Chapters are saved both as Nero chapters and as a QuickTime chapter track, "
                     "which Apple Podcasts and Apple Books read.")
                : tr("Saving removes this file’s QuickTime chapter track. Chapters are kept as "
                     "Nero chapters, which Apple Podcasts does not read."));
    // Counts over the current chapters, which is why showTags comes here after a chapter change
    // although no option has changed.
    chapterPicturesNote_->setVisible(picturedChapters(episode_->tags().chapters) > 0);
    chapterPicturesNote_->setText(
        writing ? tr("Chapter pictures are saved in the QuickTime chapter track.")
                : tr("Chapter pictures are saved only in the QuickTime chapter track: without "
                     "it, they are not saved."));
    // The track carries each chapter's link; Nero chapters have no place for one.
    chapterEditor_->setShowsLinks(writing);
}

// The full refresh after building: every field is treated as changed.
void EpisodeEditor::showEpisode() {
    showTags(TagChange::everything());
    showOptions();
    summaryLabel_->setText(summary()); // the file's size: read once per file, not per edit
    showDirtiness();
}

// Copies just the fields the change names, so typing in one does not disturb the others. Each text
// is also compared first, because the field being typed in already shows its new value.
void EpisodeEditor::showTags(const TagChange& change) {
    const Tags& tags = episode_->tags();
    for (const auto& [name, edit] : lineEdits_)
        if (change.text(name)) showText(edit, tags.field(name).value_or(""));
    for (const auto& [name, editor] : descriptions_) {
        if (!change.text(name)) continue;
        const QString text = qText(tags.field(name).value_or(""));
        // Setting the text anew would move the caret to the start and clear the editor's undo
        // history, so equal text is left alone.
        if (editor->toPlainText() != text) editor->setPlainText(text);
    }
    // Handled apart from the loops, since the genre field is in neither map.
    if (change.text("genre")) genreField_->setText(qText(tags.genre));
    if (change.isPodcast) podcastToggle_->setChecked(tags.isPodcast);
    if (change.artwork) artworkWell_->setArtwork(tags.artwork);
    if (change.chapters) {
        chapterEditor_->chaptersChangedOutside();
        if (chapterTrackToggle_) showChapterTrackChoice(); // the pictures note
    }
}

void EpisodeEditor::showOptions() {
    // setChecked sends toggled only on a real change, and the handler then writes back the same
    // value.
    if (writeV1Toggle_) writeV1Toggle_->setChecked(episode_->writeV1());
    if (chapterTrackToggle_) showChapterTrackChoice();
}

// Save and Revert are available exactly while the episode has unsaved changes. The window title
// takes the episode's title, or the file name if that is empty: a changed episode called Pilot
// shows as "Pilot — Edited".
void EpisodeEditor::showDirtiness() {
    const Tags& tags = episode_->tags();
    const bool dirty = episode_->isDirty();
    saveButton_->setEnabled(dirty);
    revertButton_->setEnabled(dirty);
    const QString name = tags.title.empty() ? episode_->fileName() : qText(tags.title);
    setWindowTitle(dirty ? tr("%1 — Edited").arg(name) : name);
}

} // namespace vellumark
