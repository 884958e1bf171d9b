// Pictures of the real window for review, written by scripts/screenshots (not part of the
// test run): VELLUMARK_SCREENSHOT_DIR names the folder.
#include "shell/alert_presenter.h"
#include "shell/app_menus.h"
#include "shell_fixture.h"
#include "workspace_waits.h"

#include <QDragEnterEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>

namespace vellumark::test {
namespace {

// Brings the window into one state after another and writes a PNG of each. Without the environment
// variable SetUp skips the test, so no picture is written to an unintended place.
class ScreenshotTest : public ShellTest {
protected:
    void SetUp() override {
        outputFolder = qEnvironmentVariable("VELLUMARK_SCREENSHOT_DIR");
        if (outputFolder.isEmpty()) GTEST_SKIP() << "set VELLUMARK_SCREENSHOT_DIR";
    }

    // The window with `over` (a dialog or menu, its own top-level window offscreen) drawn
    // where the desktop would put it.
    void save(const QString& name, QWidget* over = nullptr, QPoint at = {}) {
        // Lets pending layout and painting finish, so the picture shows the state just set.
        QApplication::processEvents();
        QPixmap picture = window().grab();
        if (over) {
            // Offscreen windows have no frame or shadow: a hint of both.
            QPainter painter(&picture);
            const QRect area(at, over->size());
            // Six faint rectangles lie on top of one another, from 6 pixels out to 1. A pixel
            // beside the edge is covered by all six and one 6 pixels away by a single one, so the
            // shade fades outwards. The 3 pixels added to top and bottom push it down.
            for (int spread = 6; spread > 0; --spread)
                painter.fillRect(area.adjusted(-spread, -spread + 3, spread, spread + 3),
                                 QColor(0, 0, 0, 10));
            painter.drawPixmap(at, over->grab());
            painter.setPen(QColor(0, 0, 0, 60));
            // An outline is drawn one pixel beyond the rectangle's width and height, so shrinking
            // it by one keeps the line on the widget's edge.
            painter.drawRect(area.adjusted(0, 0, -1, -1));
        }
        ASSERT_TRUE(picture.save(QDir(outputFolder).filePath(name + ".png")));
    }

    void openThreeWithTwoTemplates() {
        // One template has a cover and the other has none, so the picture shows both kinds of row.
        Template withCover("Morning Show", {{"artist", "Ada & Grace"}, {"genre", "Podcast"}}, true);
        withCover.artwork = Artwork(fixture("cover-blue.jpg"));
        store().save(withCover);
        store().save(Template("Weekend Edition", {{"genre", "News"}}));
        openAndWait(workspace(),
                    {copyFixture(folder, "mp3-ffmpeg-cover.mp3", "01 Pilot Episode.mp3"),
                     copyFixture(folder, "m4a-ffmpeg-basic.m4a",
                                 "02 A very long file name that does not fit the sidebar.m4a"),
                     copyFixture(folder, "mp3-ffmpeg-v23-basic.mp3", "03 Interview.mp3")});
        // The last episode gets a new title and is not saved, so the list also shows a changed
        // file.
        auto edited = workspace().episodes().back();
        Tags tags = edited->tags();
        tags.title = "Interview with the Night Owls";
        edited->setTags(tags);
        workspace().setSelection(workspace().episodes().front()->id());
        selectionDetail();
    }

    QString outputFolder;
};

// The order matters: the empty state comes before any file is opened, and the drag, the alert and
// the menu are each ended before the next step so they do not show in later pictures.
TEST_F(ScreenshotTest, DISABLED_EveryState) {
    save("1-empty");

    openThreeWithTwoTemplates();
    save("2-episodes");

    QMimeData dragged;
    dragged.setUrls({QUrl::fromLocalFile("/tmp/dragged.mp3")});
    QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, &dragged, Qt::LeftButton, {});
    QApplication::sendEvent(&window(), &enter);
    save("3-drop");
    QDragLeaveEvent leave;
    QApplication::sendEvent(&window(), &leave);

    workspace().setAlert("03 Interview.mp3: Could not open the file: Permission denied");
    QMessageBox* box = window().alerts()->box();
    box->adjustSize();
    // Centred across the window and 60 pixels down: a box 400 wide in a window 1180 wide would
    // start at 390.
    save("4-alert", box, QPoint((window().width() - box->width()) / 2, 60));
    workspace().setAlert(std::nullopt);

    QMenu* menu = app.menus().templateMenu();
    const QRect title = window().menuBar()->actionGeometry(menu->menuAction());
    menu->popup(window().mapToGlobal(title.bottomLeft()));
    QApplication::processEvents();
    // The same corner of the menu's title is needed twice: in screen coordinates to pop the menu
    // up, and here in the window's coordinates to paint it into the picture.
    save("5-template-menu", menu, window().menuBar()->mapTo(&window(), title.bottomLeft()));
    menu->close();
}

} // namespace
} // namespace vellumark::test
