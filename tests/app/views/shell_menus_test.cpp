// The menu bar: the Template menu follows the store, commands follow the selection.
#include "shell/app_menus.h"
#include "shell/sidebar.h"
#include "shell_fixture.h"
#include "widgets/sidebar_list.h"
#include "workspace_waits.h"

#include <QToolButton>

namespace vellumark::test {
namespace {

// Drives the real menus of a running shell and reads the result from action texts, shortcuts and
// enabled states, or from the workspace after a command. The helpers fill the template store and
// open one sample episode, which becomes the selection. Actions are looked up by label, so a
// changed label makes the lookup fail as well as the text checks. Tests that press keys first make
// the window active.
class MenusTest : public ShellTest {
protected:
    AppMenus& menus() { return app.menus(); }

    void storeTemplates(int count) {
        // Names are padded to two digits, so 2 gives "Show 02" and 12 gives "Show 12", and sorting
        // as text keeps the numeric order. The album value is not padded: template 2 carries
        // "Album 2".
        for (int i = 1; i <= count; ++i)
            store().save(Template(QString("Show %1").arg(i, 2, 10, QChar('0')).toStdString(),
                                  {{"album", "Album " + std::to_string(i)}}));
    }

    void openOne() {
        openAndWait(workspace(), {sampleMP3(folder, "one.mp3")});
        ASSERT_TRUE(workspace().selected());
    }
};

TEST_F(MenusTest, TemplateMenuListsTheFirstNineOnCtrlAltDigits) {
    storeTemplates(12);
    QMenu* menu = menus().templateMenu();
    const auto actions = menu->actions();
    // Nine templates, one separator and three fixed commands. Of the twelve stored templates, the
    // last three must not appear.
    ASSERT_EQ(actions.size(), 9 + 1 + 3);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(actions[i]->text(), QString("Apply “Show %1”").arg(i + 1, 2, 10, QChar('0')))
            << i;
        // Qt numbers its digit keys consecutively, so i = 0 gives Ctrl+Alt+1 and i = 8 gives
        // Ctrl+Alt+9.
        EXPECT_EQ(actions[i]->shortcut(),
                  QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key(Qt::Key_1 + i)));
    }
    EXPECT_TRUE(actions[9]->isSeparator());
    // Skips indices 0 to 8, the templates, and index 9, the separator.
    EXPECT_EQ(labels(menu).mid(10),
              (QStringList{"Save Episode as Template…", "New Template…", "Import Templates…"}));
}

TEST_F(MenusTest, TemplateMenuWithoutTemplatesHasNoSeparator) {
    EXPECT_EQ(labels(menus().templateMenu()),
              (QStringList{"Save Episode as Template…", "New Template…", "Import Templates…"}));
}

TEST_F(MenusTest, FileMenuInOrder) {
    EXPECT_EQ(labels(menus().fileMenu()),
              (QStringList{"Open…", "---", "Save", "Save All", "Revert to Saved", "---",
                           "Close File", "---", "Quit"}));
    EXPECT_EQ(actionNamed(menus().fileMenu(), "Save All")->shortcut(),
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S));
    EXPECT_EQ(actionNamed(menus().fileMenu(), "Close File")->shortcut(),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
}

TEST_F(MenusTest, HelpMenuHidesTheTipWhileThereIsNoPage) {
    EXPECT_EQ(labels(menus().helpMenu()), QStringList{"About Vellumark"})
        << "built without VELLUMARK_TIP_URL";
}

TEST_F(MenusTest, CommandsNeedingAnEpisodeFollowTheSelection) {
    storeTemplates(1);
    struct Command {
        QMenu* menu;
        QString label;
        // True for commands that act on the selected episode and so must be disabled while there
        // is none.
        bool needsSelection;
    };
    const std::vector<Command> commands{
        {menus().fileMenu(), "Open…", false},
        {menus().fileMenu(), "Save", true},
        {menus().fileMenu(), "Save All", false},
        {menus().fileMenu(), "Revert to Saved", true},
        {menus().fileMenu(), "Close File", true},
        {menus().templateMenu(), "Apply “Show 01”", true},
        {menus().templateMenu(), "Save Episode as Template…", true},
        {menus().templateMenu(), "New Template…", false},
        {menus().templateMenu(), "Import Templates…", false},
    };
    auto expectEnabled = [&](bool selected) {
        for (const Command& command : commands) {
            // Looked up again on each call, so the check holds no action pointer across a change
            // of selection.
            QAction* action = actionNamed(command.menu, command.label);
            ASSERT_TRUE(action) << command.label.toStdString();
            // Without a selection, "Save" expects false || !true, which is false, while "Open…"
            // expects false || !false, which is true. With a selection both expect true.
            EXPECT_EQ(action->isEnabled(), selected || !command.needsSelection)
                << command.label.toStdString() << (selected ? " with" : " without")
                << " a selection";
        }
    };
    expectEnabled(false);
    openOne();
    expectEnabled(true);
    // Clearing the selection again shows that commands are switched off on the way back, not
    // merely disabled at the start.
    workspace().setSelection(std::nullopt);
    expectEnabled(false);
}

TEST_F(MenusTest, CtrlAltDigitAppliesThatTemplateToTheSelectedEpisode) {
    storeTemplates(3);
    openOne();
    window().activateWindow();
    // Qt delivers a window's shortcuts while that window is active, so the key press must wait for
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QTest::keyClick(&window(), Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
    // With three templates stored, a digit off by one would give "Album 1" or "Album 3" instead.
    EXPECT_EQ(workspace().selected()->tags().album, "Album 2");
    EXPECT_TRUE(workspace().selected()->isDirty());
}

TEST_F(MenusTest, RevertToSavedRestoresTagsAndTheTrailerChoice) {
    openOne();
    // The same episode object is kept across the revert, so the later checks show that it is
    // restored in place.
    const auto episode = workspace().selected();
    const Tags saved = episode->tags();
    const bool savedV1 = episode->writeV1();
    Tags edited = saved;
    edited.title = "Edited";
    episode->setTags(edited);
    // Flipping the saved value guarantees a change whichever way the sample file starts out.
    episode->setWriteV1(!savedV1);
    ASSERT_TRUE(episode->isDirty());
    actionNamed(menus().fileMenu(), "Revert to Saved")->trigger();
    EXPECT_EQ(episode->tags(), saved);
    EXPECT_EQ(episode->writeV1(), savedV1);
    EXPECT_FALSE(episode->isDirty());
}

TEST_F(MenusTest, CtrlShiftWClosesTheSelectedFile) {
    openOne();
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QTest::keyClick(&window(), Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    // The one open file was the selected one, so closing it must leave the list empty.
    EXPECT_TRUE(episodeNames().isEmpty());
}

// The menu bar, the add button's menu and a row's menu show the very same actions, each in the
// wording of its menu.
TEST_F(MenusTest, EachCommandIsOneActionInEveryMenu) {
    openOne();
    QMenu* add = window().sidebar()->addButton()->menu();
    QAction* open = actionNamed(menus().fileMenu(), "Open…");
    ASSERT_TRUE(open);
    EXPECT_TRUE(add->actions().contains(open));
    for (const char* label : {"New Template…", "Save Episode as Template…", "Import Templates…"})
        EXPECT_TRUE(add->actions().contains(actionNamed(menus().templateMenu(), label))) << label;

    // Unlike exec(), popup() returns at once, so the wording can be read while the menu is up.
    add->popup(window().mapToGlobal(QPoint(20, 20)));
    EXPECT_EQ(open->text(), "Open Episodes…");
    add->hide();
    // The menu bar's wording is checked after a pass of the event loop, which leaves room for a
    // reset that is queued when the menu hides.
    QApplication::processEvents();
    EXPECT_EQ(open->text(), "Open…");

    QMenu* row =
        window().sidebar()->episodeMenu(window().sidebar()->episodeList()->model()->index(0, 0));
    EXPECT_TRUE(row->actions().contains(actionNamed(menus().fileMenu(), "Save")));
    QAction* close = row->actions().last();
    EXPECT_EQ(close->text(), "Close");
    // The caller owns the row menu. Deleting it must leave its actions alive, since close is read
    // afterwards and must be the very action that the File menu holds.
    delete row;
    QApplication::processEvents();
    EXPECT_EQ(close->text(), "Close File");
    EXPECT_EQ(actionNamed(menus().fileMenu(), "Close File"), close);
}

// The about box is opened, not run: the call returns at once and the box stays up.
TEST_F(MenusTest, AboutOpensItsBoxWithoutWaitingForIt) {
    actionNamed(menus().helpMenu(), "About Vellumark")->trigger();
    // The box is found by its object name among the window's children, right after the trigger and
    // without processing events.
    auto* box = window().findChild<QWidget*>("aboutBox");
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    box->close();
}

} // namespace
} // namespace vellumark::test
