// The main window with real widgets: the sidebar's lists, the detail area, the alert and the
// template editor it hosts.
#include "editors/episode_editor.h"
#include "shell/alert_presenter.h"
#include "shell/empty_state.h"
#include "shell/episode_list_model.h"
#include "shell/sidebar.h"
#include "shell/template_row_delegate.h"
#include "shell_fixture.h"
#include "widgets/artwork_thumb.h"
#include "widgets/sidebar_list.h"
#include "workspace_waits.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>

namespace vellumark::test {
namespace {

// Drives the window through its sidebar lists and the dialogs it opens, then checks the workspace,
// the template store and the fake platform's records. Opening and saving files end later, so tests
// wait for them before they look.
class MainWindowTest : public ShellTest {
protected:
    SidebarList* episodes() { return window().sidebar()->episodeList(); }
    SidebarList* templates() { return window().sidebar()->templateList(); }

    // Asks the delegate for the button's place in the row, giving it the row's rectangle and the
    // list's font, so the click follows the layout instead of fixed numbers.
    QPoint applyButtonOfRow(int row) {
        const QRect rect = templates()->visualRect(templates()->model()->index(row, 0));
        return TemplateRowDelegate::applyRect(rect, templates()->font()).center();
    }

    // Saves the template editor's dialog that is up with `name`, noting what it was opened on.
    void saveEditorAs(const QString& name, std::optional<Template>* seen = nullptr) {
        // The callers open the editor and then come here, so the dialog is up without blocking
        // them. If there is none, the assertion ends just this helper and `seen` stays empty,
        // which the callers check.
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_TRUE(dialog);
        // Copied before the click, because saving closes the editor and empties editing().
        if (seen) *seen = window().editing();
        dialog->findChild<QLineEdit*>("templateName")->setText(name);
        auto* box = dialog->findChild<QDialogButtonBox*>();
        // Found by its role, so the test does not depend on the button's text.
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) button->click();
        QApplication::processEvents();
    }
};

TEST_F(MainWindowTest, StartsAtItsSizeWithTheEmptyState) {
    EXPECT_EQ(window().windowTitle(), "Vellumark");
    EXPECT_EQ(window().minimumSize(), QSize(820, 560));
    EXPECT_EQ(window().size(), QSize(1180, 820));
    // The sidebar starts at 250 pixels, above its minimum of 220, so it can still be made
    // narrower.
    EXPECT_EQ(window().splitter()->sizes().first(), 250);
    EXPECT_EQ(window().sidebar()->minimumWidth(), 220);
    EXPECT_TRUE(window().emptyState()->isVisible());
    EXPECT_EQ(episodes()->emptyText(), "No files open");
    EXPECT_EQ(templates()->emptyText(),
              "Save a show’s tags and cover once, then apply them to every episode.");
    EXPECT_FALSE(window().sidebar()->tipLink()->isVisible()) << "built without a tip page";
}

TEST_F(MainWindowTest, TheSidebarsControlsHaveNames) {
    EXPECT_EQ(episodes()->accessibleName(), "Episodes");
    EXPECT_EQ(templates()->accessibleName(), "Templates");
    auto* add = window().sidebar()->findChild<QToolButton*>("addButton");
    ASSERT_TRUE(add);
    EXPECT_EQ(add->accessibleName(), "Open or Add");
}

TEST_F(MainWindowTest, ReturnInTheEmptyStateOpensThePanel) {
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    // The panel's answer has to be in place before the key press that opens the panel.
    platform.filesToOpen = {{sampleMP3(folder, "chosen.mp3")}};
    QTest::keyClick(&window(), Qt::Key_Return);
    ASSERT_EQ(platform.openPanels.size(), 1u);
    ASSERT_TRUE(settle(workspace()));
    EXPECT_EQ(episodeNames(), QStringList{"chosen.mp3"});
    ASSERT_TRUE(selectionDetail());
    EXPECT_TRUE(window().detail()->isVisible());
    EXPECT_FALSE(window().emptyState()->isVisible());
}

TEST_F(MainWindowTest, ClickingARowSelectsItsEpisode) {
    openAndWait(workspace(), {sampleMP3(folder, "a.mp3"), sampleM4A(folder, "b.m4a")});
    // The last file opened is the selected one, so clicking the first row is a real change of
    // selection.
    ASSERT_EQ(workspace().selected()->fileName(), "b.m4a");
    const QRect first = episodes()->visualRect(episodes()->model()->index(0, 0));
    QTest::mouseClick(episodes()->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(workspace().selected()->fileName(), "a.mp3");
    // The editor carries its episode's id as a property, which tells whose editor is in the detail
    // area.
    EXPECT_EQ(selectionDetail()->property("episode").toUuid(), workspace().selected()->id());
}

TEST_F(MainWindowTest, QuickChoicesBuildOnlyTheLastChosenEpisodesEditor) {
    openAndWait(workspace(), {sampleMP3(folder, "a.mp3"), sampleMP3(folder, "b.mp3"),
                              sampleM4A(folder, "c.m4a")});
    selectionDetail();
    const auto& opened = workspace().episodes();
    // Replaced editors scheduled with deleteLater() live on until their deferred delete is
    // handled. Flushing those events first keeps them out of the count.
    const auto editors = [this] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return window().findChildren<EpisodeEditor*>().size();
    };
    // Chosen one after another before the loop turns (keys held down the list).
    workspace().setSelection(opened[0]->id());
    // The second choice comes before the event loop has run, so the first episode must end up with
    // no editor of its own.
    workspace().setSelection(opened[1]->id());
    EXPECT_EQ(selectionDetail()->property("episode").toUuid(), opened[1]->id());
    EXPECT_EQ(editors(), 1);

    // An episode closed before its editor is put in never shows.
    workspace().setSelection(opened[0]->id());
    QCoreApplication::processEvents(); // built, not yet put in
    // A copy of the list's entry, so what is passed to close() does not depend on the list that
    // gets shorter.
    const auto closing = opened[0];
    workspace().close(closing);
    ASSERT_EQ(workspace().episodes().size(), 2u);
    QWidget* detail = selectionDetail();
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->property("episode").toUuid(), workspace().selected()->id());
    // Gives a late insertion of the closed episode's editor time to happen; the detail area must
    // still hold the same widget afterwards.
    QTest::qWait(20);
    EXPECT_EQ(window().detail(), detail);
    EXPECT_EQ(editors(), 1);
}

TEST_F(MainWindowTest, RowsShowNameFileAndTheDirtyDot) {
    openAndWait(workspace(), {sampleMP3(folder, "untitled.mp3")});
    auto episode = workspace().selected();
    Tags tags = episode->tags();
    tags.title.clear();
    episode->setTags(tags);
    const QModelIndex row = episodes()->model()->index(0, 0);
    EXPECT_EQ(row.data().toString(), "untitled.mp3") << "no title: the file name, twice";
    EXPECT_EQ(row.data(EpisodeListModel::FileNameRole).toString(), "untitled.mp3");
    // Compared with the episode's own state, since clearing a title that was already empty would
    // change nothing. The new title below is a sure change, so there the dot is expected outright.
    EXPECT_EQ(row.data(EpisodeListModel::DirtyRole).toBool(), episode->isDirty());

    tags.title = "Pilot";
    episode->setTags(tags);
    EXPECT_EQ(row.data().toString(), "Pilot");
    EXPECT_TRUE(row.data(EpisodeListModel::DirtyRole).toBool());
    saveAndWait(workspace(), episode);
    // The index is fetched afresh after the save rather than relying on the one taken before it.
    EXPECT_FALSE(episodes()->model()->index(0, 0).data(EpisodeListModel::DirtyRole).toBool());
}

TEST_F(MainWindowTest, EpisodeContextMenuInOrder) {
    openAndWait(workspace(), {sampleMP3(folder, "a.mp3")});
    // The menu is built without being shown, and the test deletes it at the end.
    QMenu* menu = window().sidebar()->episodeMenu(episodes()->model()->index(0, 0));
    EXPECT_EQ(labels(menu), (QStringList{"Save", "Show in File Manager", "---", "Close"}));
    actionNamed(menu, "Show in File Manager")->trigger();
    EXPECT_EQ(platform.revealed, QStringList{workspace().selected()->url()});
    actionNamed(menu, "Close")->trigger();
    EXPECT_TRUE(episodeNames().isEmpty());
    delete menu;
}

TEST_F(MainWindowTest, RightClickOpensTheRowsMenuAndLeavesTheSelectionAlone) {
    openAndWait(workspace(), {sampleMP3(folder, "a.mp3"), sampleM4A(folder, "b.m4a")});
    ASSERT_EQ(workspace().selected()->fileName(), "b.m4a");
    const QPoint onFirst = episodes()->visualRect(episodes()->model()->index(0, 0)).center();
    // A right click spelled out: press, menu request, release. QTest sends just the button events,
    // so the request is sent by hand between them.
    QTest::mousePress(episodes()->viewport(), Qt::RightButton, {}, onFirst);
    QContextMenuEvent request(QContextMenuEvent::Mouse, onFirst,
                              episodes()->viewport()->mapToGlobal(onFirst));
    QApplication::sendEvent(episodes()->viewport(), &request);
    QTest::mouseRelease(episodes()->viewport(), Qt::RightButton, {}, onFirst);

    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    EXPECT_EQ(workspace().selected()->fileName(), "b.m4a");
    // The highlight must stay on the second row as well, and not just the workspace's selection.
    EXPECT_EQ(episodes()->selectionModel()->selectedRows(),
              QModelIndexList{episodes()->model()->index(1, 0)});
    actionNamed(menu, "Show in File Manager")->trigger(); // acts on the clicked row
    menu->close();
    ASSERT_EQ(platform.revealed.size(), 1);
    EXPECT_TRUE(platform.revealed.first().endsWith("a.mp3"));
    EXPECT_EQ(workspace().selected()->fileName(), "b.m4a");
}

TEST_F(MainWindowTest, ApplyButtonFillsTheSelectedEpisodeAndIsOffWithoutOne) {
    store().save(Template("Show", {{"album", "Morning Show"}}));
    // With no episode open the click has nothing to fill in, and it must not bring one into being.
    QTest::mouseClick(templates()->viewport(), Qt::LeftButton, {}, applyButtonOfRow(0));
    EXPECT_TRUE(episodeNames().isEmpty());

    openAndWait(workspace(), {sampleMP3(folder, "a.mp3")});
    QTest::mouseClick(templates()->viewport(), Qt::LeftButton, {}, applyButtonOfRow(0));
    EXPECT_EQ(workspace().selected()->tags().album, "Morning Show");
}

TEST_F(MainWindowTest, TheTemplateListWorksFromTheKeyboardAndTellsScreenReadersOfApply) {
    // The rows are sorted by name: "Evening" is row 0 and "Morning" row 1, and the key presses
    // below count on that.
    store().save(Template("Evening", {{"album", "Evening Show"}}));
    store().save(Template("Morning", {{"album", "Morning Show"}}));
    openAndWait(workspace(), {sampleMP3(folder, "a.mp3")});
    selectionDetail();
    // Tab moves the keyboard focus only within an active window.
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));

    episodes()->setFocus();
    QTest::keyClick(episodes(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), templates());
    EXPECT_EQ(templates()->currentIndex().row(), 0);
    QTest::keyClick(templates(), Qt::Key_Down);
    // Down went from row 0 to row 1, so Return applies "Morning".
    QTest::keyClick(templates(), Qt::Key_Return);
    EXPECT_EQ(workspace().selected()->tags().album, "Morning Show");

    // Both ways of asking for a menu by keyboard are tried. The Menu key's round only looks, and
    // the Shift+F10 round deletes, so the row is still there for both.
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::NoModifier}, std::pair{Qt::Key_F10, Qt::ShiftModifier}}) {
        QTest::keyClick(templates(), key, modifiers);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_TRUE(menu) << key;
        EXPECT_EQ(labels(menu),
                  (QStringList{"Apply to Episode", "Edit…", "Export…", "---", "Delete"}));
        if (key == Qt::Key_F10) actionNamed(menu, "Delete")->trigger(); // the current row's
        menu->close();
    }
    EXPECT_EQ(templateNames(), QStringList{"Evening"});

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(templates());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->text(QAccessible::Name), "Templates");
    ASSERT_GE(list->childCount(), 1);
    // One template is left, and its row is read as the list's last child.
    QAccessibleInterface* row = list->child(list->childCount() - 1);
    EXPECT_EQ(row->text(QAccessible::Name), "Evening");
    // The description is how a screen reader's user learns that the row can be applied.
    EXPECT_TRUE(row->text(QAccessible::Description).startsWith("Apply Evening"))
        << row->text(QAccessible::Description).toStdString();
}

TEST_F(MainWindowTest, TemplateContextMenuInOrderAndDeleteWithoutAsking) {
    store().save(Template("Show"));
    QMenu* menu = window().sidebar()->templateMenu(templates()->model()->index(0, 0));
    EXPECT_EQ(labels(menu), (QStringList{"Apply to Episode", "Edit…", "Export…", "---", "Delete"}));
    // No episode is open, so there is nothing to apply the template to.
    EXPECT_FALSE(actionNamed(menu, "Apply to Episode")->isEnabled());
    actionNamed(menu, "Delete")->trigger();
    EXPECT_TRUE(templateNames().isEmpty());
    // The fake platform records the questions it is asked; an empty record shows that the deletion
    // went ahead without one.
    EXPECT_TRUE(platform.questions.empty());
    delete menu;
}

TEST_F(MainWindowTest, NewTemplateOpensTheEditorOnAFreshTemplateAndStoresIt) {
    std::optional<Template> seen;
    window().newTemplate();
    saveEditorAs("Evening Show", &seen);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->name, "New Template");
    // A fresh template is not quite empty: it is marked as a podcast and has its genre filled in.
    EXPECT_EQ(seen->fields, (std::map<std::string, std::string>{{"genre", "Podcast"}}));
    EXPECT_EQ(seen->isPodcast, std::optional<bool>(true));
    EXPECT_FALSE(seen->artwork);
    EXPECT_FALSE(window().editing()) << "closed after saving";
    EXPECT_EQ(templateNames(), QStringList{"Evening Show"});
}

TEST_F(MainWindowTest, TemplateFromTheEpisodeIsNamedAfterItsAlbum) {
    window().newTemplateFromEpisode();
    EXPECT_TRUE(templateNames().isEmpty()) << "no selection: nothing happens";

    openAndWait(workspace(), {sampleMP3(folder, "a.mp3")});
    // Two rounds: an empty album falls back to "New Template", and "Morning Show" is used as the
    // name.
    for (const std::string album : {"", "Morning Show"}) {
        auto episode = workspace().selected();
        Tags tags = episode->tags();
        tags.album = album;
        episode->setTags(tags);
        window().newTemplateFromEpisode();
        // Copied while the dialog is up; closing it counts as cancelling, so nothing may reach the
        // store.
        const std::optional<Template> seen = window().editing();
        ASSERT_TRUE(QApplication::activeModalWidget());
        QApplication::activeModalWidget()->close();
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->name, album.empty() ? "New Template" : album);
    }
    EXPECT_TRUE(templateNames().isEmpty()) << "cancelled: nothing stored";
}

TEST_F(MainWindowTest, DoubleClickEditsATemplateAndAFailedSaveShowsWhy) {
    store().save(Template("Show"));
    // The store's folder swapped for a file: the save cannot write, not even as root.
    const QString storeFolder = store().folder();
    const QString aside = storeFolder + ".aside";
    ASSERT_TRUE(QDir().rename(storeFolder, aside));
    QFile blocker(storeFolder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QRect row = templates()->visualRect(templates()->model()->index(0, 0));
    // Aimed 40 pixels in from the left, at the name, so the double click is not meant for the
    // row's Apply button.
    const QPoint onName = row.topLeft() + QPoint(40, row.height() / 2);
    QTest::mouseClick(templates()->viewport(), Qt::LeftButton, {}, onName);  // a double click
    QTest::mouseDClick(templates()->viewport(), Qt::LeftButton, {}, onName); // starts with one
    std::optional<Template> seen;
    saveEditorAs("Renamed", &seen);
    // The real folder is put back before the first assertion, because a failing ASSERT would leave
    // the test with the blocking file still in its place.
    QFile::remove(storeFolder);
    QDir().rename(aside, storeFolder);

    ASSERT_TRUE(seen);
    // The dialog must have opened on the stored template under its old name; "Renamed" was typed
    // in afterwards.
    EXPECT_EQ(seen->name, "Show");
    EXPECT_FALSE(window().editing());
    ASSERT_TRUE(workspace().alert());
    EXPECT_FALSE(workspace().alert()->isEmpty());
    EXPECT_FALSE(workspace().alert()->contains("Renamed.podcasttemplate")) << "the reason alone";
}

TEST_F(MainWindowTest, AlertShowsTheTextAndIsClearedHoweverDismissed) {
    for (const bool withEscape : {false, true}) {
        // Each round raises the alert anew, since dismissing it in the round before cleared it
        // from the workspace.
        workspace().setAlert("Something went wrong.");
        QMessageBox* box = window().alerts()->box();
        ASSERT_TRUE(box);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->windowTitle(), "Vellumark");
        EXPECT_EQ(box->text(), "Something went wrong.");
        workspace().setAlert("Replaced.");
        EXPECT_EQ(window().alerts()->box(), box) << "one box, its text replaced";
        EXPECT_EQ(box->text(), "Replaced.");
        ASSERT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->buttons().first()->text(), "OK");
        if (withEscape)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
        EXPECT_FALSE(workspace().alert());
    }
}

TEST_F(MainWindowTest, TheAlertIsAsWideAsItsLinesUpToTwoThirdsOfTheWindow) {
    const QString line = "episode-%1-of-the-morning-show.mp3: The file could not be read; it is "
                         "neither an MP3 nor an MP4 file.";
    const QString lines = QStringList{line.arg(1), line.arg(2), line.arg(3)}.join('\n');
    // At the starting width of 1180 this gives 2360 / 3, rounded down to 786 pixels.
    const int limit = window().width() * 2 / 3;
    workspace().setAlert(lines);
    QMessageBox* box = window().alerts()->box();
    ASSERT_TRUE(box);
    // This is the object name Qt itself gives to the message box's text label, so the assertion
    // below catches a Qt that names it differently.
    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_TRUE(label);
    const int longest = label->fontMetrics().horizontalAdvance(line.arg(3));
    // Checks the test's own premise: the 120 pixels are left for the icon and margins. With a
    // wider font the line could not stay unbroken, and the next expectation would mean nothing.
    ASSERT_LT(longest, limit - 120) << "a line that fits beside the icon";
    EXPECT_GE(label->width(), longest) << "each line on one line";
    EXPECT_LE(box->width(), limit);

    // Repeated without line breaks, so it is one line about four times as long as those above. The
    // same box has to adapt to the replaced text.
    workspace().setAlert(QString(line.arg(4)).repeated(4)); // a line longer than the limit
    EXPECT_EQ(window().alerts()->box(), box);
    EXPECT_LE(box->width(), limit);
    // Up to 40 pixels short of the limit are allowed, so the box has to use the width before it
    // wraps.
    EXPECT_GE(box->width(), limit - 40) << "as wide as it may be, then wrapped";
}

TEST(ArtworkThumbTest, PlaceholderForNoCoverAndForBytesThatAreNoImage) {
    ArtworkThumb thumb(20);
    EXPECT_TRUE(thumb.showsPlaceholder());
    // Five bytes that do not decode to an image must leave the placeholder in place, just as
    // having no cover does.
    thumb.setArtwork(Artwork(Bytes{1, 2, 3, 4, 5}));
    EXPECT_TRUE(thumb.showsPlaceholder());
    thumb.setArtwork(Artwork(fixture("cover-red.png")));
    EXPECT_FALSE(thumb.showsPlaceholder());
    // The result must be exactly 20 by 20, the size asked for.
    const QImage square = thumbnailImage(decodeArtwork(Artwork(fixture("cover-red.png"))), 20);
    EXPECT_EQ(square.size(), QSize(20, 20));
}

} // namespace
} // namespace vellumark::test
