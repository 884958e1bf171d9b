// What a screen reader and the Tab key meet in the whole window, with an MP3 and an M4A open:
// every control has a name, and Tab goes through each form as it reads.
#include "shell_fixture.h"
#include "widgets/artwork_well.h"

#include <QAccessible>
#include <QGroupBox>
#include <set>

namespace vellumark::test {
namespace {

// Roles of the controls a user works: these must be named.
bool isControl(QAccessible::Role role) {
    static const std::set<QAccessible::Role> controls = {
        QAccessible::PushButton,   QAccessible::CheckBox,       QAccessible::RadioButton,
        QAccessible::EditableText, QAccessible::ComboBox,       QAccessible::SpinBox,
        QAccessible::Table,        QAccessible::List,           QAccessible::Tree,
        QAccessible::ButtonMenu,   QAccessible::ButtonDropDown, QAccessible::Slider};
    return controls.contains(role);
}

// Walks the tree under `node` and lists the shown controls without a name.
void collectNameless(QAccessibleInterface* node, QStringList& nameless) {
    if (!node || node->state().invisible) return;
    if (isControl(node->role()) && node->text(QAccessible::Name).trimmed().isEmpty()) {
        const QObject* object = node->object();
        nameless << QStringLiteral("%1 (role %2, “%3”)")
                        .arg(object ? object->metaObject()->className() : "?")
                        .arg(int(node->role()))
                        .arg(object ? object->objectName() : QString());
    }
    for (int i = 0; i < node->childCount(); ++i) collectNameless(node->child(i), nameless);
}

// The part of the window a widget's Tab stop belongs to: its section of the form, the cover
// well, or else the window itself.
const QWidget* formOf(const QWidget* widget) {
    for (const QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (qobject_cast<const QGroupBox*>(up) || qobject_cast<const ArtworkWell*>(up) ||
            up->objectName() == "sidebar")
            return up;
    return widget->window();
}

QRect onScreen(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

// Reading order: a row (overlapping heights) left to right, rows top to bottom.
bool readsBefore(const QRect& a, const QRect& b) {
    const bool sameRow = a.top() < b.bottom() && b.top() < a.bottom();
    return sameRow ? a.left() < b.left() : a.center().y() < b.center().y();
}

QString describe(QWidget* widget) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    return QStringLiteral("%1 “%2”")
        .arg(widget->metaObject()->className())
        .arg(node ? node->text(QAccessible::Name) : widget->objectName());
}

class AccessibilityTest : public ShellTest {
protected:
    // The Tab stops of the window in the order Tab reaches them.
    std::vector<QWidget*> tabStops() {
        std::vector<QWidget*> stops;
        QWidget* start = &window();
        for (QWidget* at = start->nextInFocusChain(); at && at != start;
             at = at->nextInFocusChain())
            if ((at->focusPolicy() & Qt::TabFocus) && at->isVisible() && at->isEnabled() &&
                at->window() == &window() && !at->focusProxy())
                stops.push_back(at);
        return stops;
    }

    void checkWindow() {
        QApplication::processEvents();
        QStringList nameless;
        collectNameless(QAccessible::queryAccessibleInterface(&window()), nameless);
        EXPECT_TRUE(nameless.isEmpty()) << nameless.join("\n").toStdString();

        const std::vector<QWidget*> stops = tabStops();
        ASSERT_GT(stops.size(), 10u);
        for (QWidget* stop : stops) { // a stop with nothing to announce is an invisible one
            QAccessibleInterface* node = QAccessible::queryAccessibleInterface(stop);
            EXPECT_TRUE(node && !node->text(QAccessible::Name).trimmed().isEmpty())
                << describe(stop).toStdString();
        }
        for (std::size_t i = 1; i < stops.size(); ++i) {
            QWidget* before = stops[i - 1];
            QWidget* after = stops[i];
            if (formOf(before) != formOf(after)) continue;
            EXPECT_TRUE(readsBefore(onScreen(before), onScreen(after)))
                << describe(before).toStdString() << " then " << describe(after).toStdString();
        }
    }
};

TEST_F(AccessibilityTest, EveryControlIsNamedAndTabFollowsReadingOrder) {
    store().save(Template("Show", {{"artist", "Host"}}));
    openAndWait(workspace(), {copyFixture(folder, "mp3-ffmpeg-chapters.mp3", "a.mp3"),
                              copyFixture(folder, "m4b-ffmpeg-chapters.m4b", "b.m4b")});
    // A cover on the MP3 brings Remove beside Choose…, and the edit enables Save and Revert.
    const auto mp3 = workspace().episodes().front();
    Tags tags = mp3->tags();
    tags.artwork = Artwork(fixture("cover-red.png"));
    mp3->setTags(tags);
    for (const auto& episode : workspace().episodes()) {
        SCOPED_TRACE(episode->fileName().toStdString());
        workspace().setSelection(episode->id());
        selectionDetail();
        checkWindow();
    }
}

} // namespace
} // namespace vellumark::test
