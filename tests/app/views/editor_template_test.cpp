/*
 * Drives the template dialog with keys and clicks and checks what it shows and what result() gives
 * back as a Template. Tests build their own platform and editor, mostly from the same fresh
 * template, so no edit carries over from one to the next. Fields pass through a tick and a text
 * box: the tick decides whether a field is in the result, the text decides its value. The button
 * test also replaces the application's style, which is shared state, and puts it back by name.
 */
#include "editor_test_support.h"
#include "editors/template_editor.h"
#include "fake_platform.h"
#include "widgets/artwork_well.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <gtest/gtest.h>

namespace vellumark {
namespace {

// The template the main window opens for "New Template…".
Template freshTemplate() {
    return Template("New Template", {{"genre", "Podcast"}}, true);
}

// The darkest grey painted in a tick's label, 0 (black) to 255 (white).
int darkestInk(QCheckBox* tick) {
    // The style is asked for the label's rectangle alone, because the outline of the tick box
    // could be darker than the text and hide a dimmed label.
    QStyleOptionButton option;
    option.initFrom(tick);
    const QRect text = tick->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, tick);
    const QImage image = tick->grab(text).toImage();
    // Starts at white, so any painted pixel can only lower it, and an empty image gives 255.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// The application's style with standard buttons carrying icons and a chosen button order, as
// some desktops have it.
class DesktopButtons : public QProxyStyle {
public:
    // The base style is made anew from its name. Wrapping the running style object would not do,
    // because setStyle deletes the style it replaces.
    explicit DesktopButtons(QDialogButtonBox::ButtonLayout layout)
        : QProxyStyle(QApplication::style()->name()), layout_(layout) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        // The two hints are answered here whatever the widget, and other hints go to the base
        // style, so the rest looks as before.
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
        if (hint == SH_DialogButtonLayout) return layout_;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

private:
    QDialogButtonBox::ButtonLayout layout_;
};

// Sends real key presses, which count as edits by the user, unlike setText. The text goes in at
// the cursor and replaces nothing unless the caller has selected it.
void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    QTest::keyClicks(field, text);
}

TEST(TemplateEditor, OpensAFreshTemplateWithGenreTicked) {
    // Kept in a variable because the last check compares the result with this very template.
    const Template fresh = freshTemplate();
    FakePlatform platform;
    TemplateEditor editor(platform, fresh);
    EXPECT_EQ(editor.size(), QSize(560, 640));
    EXPECT_EQ(editor.nameField()->text(), "New Template");
    EXPECT_EQ(editor.podcastFlagPicker()->currentText(), "Mark as podcast");
    EXPECT_TRUE(editor.saveButton()->isEnabled());
    // Goes through the whole list, so a second ticked or filled field would show up as well as a
    // missing genre.
    for (const std::string& name : TemplateEditor::order()) {
        EXPECT_EQ(editor.tick(name)->isChecked(), name == "genre") << name;
        EXPECT_EQ(editor.valueField(name)->text(), name == "genre" ? "Podcast" : "") << name;
        EXPECT_EQ(editor.tick(name)->width(), 180);
    }
    EXPECT_EQ(editor.result(), fresh); // same id, same fields
}

TEST(TemplateEditor, ListsShowFieldsFirstAndEpisodeFieldsDimmedLast) {
    // Fourteen fields describe the show, and the last four, from title on, describe a single
    // episode.
    const std::vector<std::string> expected = {
        "artist",   "albumArtist", "album", "year",      "genre", "comment",
        "composer", "copyright",   "url",   "podcastID", "feed",  "podcastDescription",
        "category", "keywords",    "title", "subtitle",  "track", "episodeDescription"};
    EXPECT_EQ(TemplateEditor::order(), expected);
    FakePlatform platform;
    TemplateEditor editor(platform, freshTemplate());
    EXPECT_EQ(editor.tick("album")->text(), "Podcast (album)");
    EXPECT_EQ(editor.tick("url")->text(), "Website (MP3 only)");
    EXPECT_EQ(editor.tick("episodeDescription")->text(), "Episode description");
    // As painted: the darkest ink of each label, the episode fields' clearly lighter.
    const int primary = darkestInk(editor.tick("artist"));
    for (const std::string& name : expected) {
        const bool episodeField = name == "title" || name == "subtitle" || name == "track" ||
                                  name == "episodeDescription";
        // Measured against the artist label and not a fixed grey, since text colours differ
        // between styles. With artist at 30, an episode label must be above 70 and another show
        // label between 11 and 49. The slack is there because letters of different shapes are
        // smoothed differently.
        const int ink = darkestInk(editor.tick(name));
        if (episodeField)
            EXPECT_GT(ink, primary + 40) << name;
        else
            EXPECT_LT(std::abs(ink - primary), 20) << name;
    }
}

// Each button's role, its place by the desktop's button order, and no stock icon even where
// the style gives standard buttons one.
TEST(TemplateEditor, CancelAndSaveTemplateGoByRoleWithoutIcons) {
    // GNOME order puts Cancel to the left of the accepting button and Windows order to its right.
    // Running both shows that the places follow the style and not the order in which the buttons
    // were added.
    for (const auto layout : {QDialogButtonBox::GnomeLayout, QDialogButtonBox::WinLayout}) {
        // Noted before the swap, because the current style object is deleted by setStyle.
        const QString styleName = QApplication::style()->name();
        QApplication::setStyle(new DesktopButtons(layout));
        {
            // The inner block destroys the dialog before the style it was drawn with is replaced.
            FakePlatform platform;
            TemplateEditor editor(platform, freshTemplate());
            // The buttons get their final places when the dialog is laid out for showing, and the
            // x positions are compared below.
            editor.show();
            auto* box = editor.findChild<QDialogButtonBox*>();
            ASSERT_TRUE(box);
            ASSERT_EQ(box->buttons().size(), 2);
            QAbstractButton* save = editor.saveButton();
            QAbstractButton* cancel = test::buttonNamed(*box, "Cancel");
            ASSERT_TRUE(cancel);
            EXPECT_EQ(save->text(), "Save Template");
            EXPECT_EQ(box->buttonRole(save), QDialogButtonBox::AcceptRole);
            EXPECT_EQ(box->buttonRole(cancel), QDialogButtonBox::RejectRole);
            EXPECT_TRUE(save->icon().isNull());
            EXPECT_TRUE(cancel->icon().isNull());
            // One check serves both orders: Cancel must be on the left for GNOME and must not be
            // for Windows.
            EXPECT_EQ(cancel->x() < save->x(), layout == QDialogButtonBox::GnomeLayout)
                << "Cancel, then Save Template, where the desktop reads them so";
        }
        QApplication::setStyle(styleName);
    }
}

TEST(TemplateEditor, TypingTicksAndUntickingKeepsTheText) {
    FakePlatform platform;
    TemplateEditor editor(platform, freshTemplate());
    typeInto(editor.valueField("keywords"), "a");
    EXPECT_TRUE(editor.tick("keywords")->isChecked());
    // Removes the one letter typed. The tick must stay, because an empty ticked field means
    // something other than an unticked one.
    QTest::keyClick(editor.valueField("keywords"), Qt::Key_Backspace);
    EXPECT_TRUE(editor.tick("keywords")->isChecked());
    EXPECT_EQ(editor.result().fields.at("keywords"), ""); // ticked and empty: empties the field

    typeInto(editor.valueField("artist"), "Host");
    // Space toggles a focused tick box, so this unticks the field that typing has just ticked. The
    // field leaves the result while its text stays, ready for the second Space.
    QTest::keyClick(editor.tick("artist"), Qt::Key_Space);
    EXPECT_FALSE(editor.result().fields.contains("artist"));
    EXPECT_EQ(editor.valueField("artist")->text(), "Host");
    QTest::keyClick(editor.tick("artist"), Qt::Key_Space);
    EXPECT_EQ(editor.result().fields.at("artist"), "Host");
    // Genre from the start, the empty keywords and artist.
    EXPECT_EQ(editor.result().fields.size(), 3u);
}

TEST(TemplateEditor, ABlankNameCannotBeSavedAndOuterSpacesAreKept) {
    FakePlatform platform;
    TemplateEditor editor(platform, freshTemplate());
    QLineEdit* name = editor.nameField();
    // Typing now replaces the given name, so just the three spaces are left.
    name->selectAll();
    typeInto(name, "   ");
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    QTest::keyClick(name, Qt::Key_Return); // the disabled default button does nothing
    EXPECT_EQ(editor.result().name, "   ");
    // setText does not count as typing, so this also shows that the button follows changes made by
    // other means.
    name->setText(" \t "); // pasted: a tab is a blank too
    EXPECT_FALSE(editor.saveButton()->isEnabled());
    EXPECT_EQ(editor.result().fields.size(), 1u);

    // The cursor stands at the end after setText, so the word is added behind the blanks. One
    // visible character is enough to allow saving, and the name is not trimmed.
    typeInto(name, "Show ");
    EXPECT_TRUE(editor.saveButton()->isEnabled());
    EXPECT_EQ(editor.result().name, " \t Show ");
}

TEST(TemplateEditor, PodcastFlagChoices) {
    FakePlatform platform;
    TemplateEditor editor(platform, freshTemplate());
    QComboBox* picker = editor.podcastFlagPicker();
    ASSERT_EQ(picker->count(), 3);
    EXPECT_EQ(picker->itemText(0), "Leave as is");
    EXPECT_EQ(picker->itemText(1), "Mark as podcast");
    EXPECT_EQ(picker->itemText(2), "Clear");
    // The data is not the row number: -1 stands for no choice, 1 for true and 0 for false. Rows 1
    // and 2 would be swapped if the index were taken for the flag.
    EXPECT_EQ(picker->itemData(0).toInt(), -1);
    EXPECT_EQ(picker->itemData(1).toInt(), 1);
    EXPECT_EQ(picker->itemData(2).toInt(), 0);
    picker->setCurrentIndex(0);
    EXPECT_EQ(editor.result().isPodcast, std::nullopt);
    picker->setCurrentIndex(2);
    // Cleared is a value of its own. It must not come back as nullopt, which leaves the flag
    // alone.
    EXPECT_EQ(editor.result().isPodcast, std::optional(false));

    // The other direction: a flag of false and a missing flag must each pick their own row when
    // the dialog opens.
    Template cleared("Quiet", {}, false);
    EXPECT_EQ(TemplateEditor(platform, cleared).podcastFlagPicker()->currentText(), "Clear");
    EXPECT_EQ(TemplateEditor(platform, Template("Any")).podcastFlagPicker()->currentText(),
              "Leave as is");
}

TEST(TemplateEditor, EscapeCancelsAndReturnSaves) {
    {
        // Each key closes its dialog, so each gets a new one.
        FakePlatform platform;
        TemplateEditor editor(platform, freshTemplate());
        editor.show();
        QSignalSpy rejected(&editor, &QDialog::rejected);
        QTest::keyClick(editor.nameField(), Qt::Key_Escape);
        EXPECT_EQ(rejected.size(), 1);
    }
    {
        FakePlatform platform;
        TemplateEditor editor(platform, freshTemplate());
        editor.show();
        QSignalSpy accepted(&editor, &QDialog::accepted);
        typeInto(editor.valueField("artist"), "Host");
        QTest::keyClick(editor.valueField("artist"), Qt::Key_Return);
        ASSERT_EQ(accepted.size(), 1);
        // The result can still be read after the dialog was accepted, and it holds the text typed
        // just before Return.
        EXPECT_EQ(editor.result().fields.at("artist"), "Host");
    }
}

TEST(TemplateEditor, TheCoverWellSetsTheTemplateCover) {
    Template start = freshTemplate();
    // Starts with a cover, so that an empty result proves the Remove button took it away.
    start.artwork = Artwork(test::encodedImage(20, 20, "PNG"));
    FakePlatform platform;
    TemplateEditor editor(platform, start);
    QTest::mouseClick(test::buttonNamed(*editor.artworkWell(), "Remove"), Qt::LeftButton);
    EXPECT_FALSE(editor.result().artwork);
}

} // namespace
} // namespace vellumark
