// The desktop's question box finds its buttons by role, so a translated program presses the
// button it means.
#include "platform/desktop_platform.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace vellumark {
namespace {

// Asks `choices`, and once the box is up runs `inside` on it.
int askAnd(const std::vector<Choice>& choices, const std::function<void(QMessageBox&)>& inside) {
    DesktopPlatform desktop;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        watch.stop();
        inside(*box);
    });
    watch.start();
    return desktop.ask("Änderungen an „ep.mp3“ sichern?", "", choices);
}

TEST(DesktopQuestion, EscapeAndReturnPressTheButtonsOfTheirRolesInAnyLanguage) {
    const std::vector<Choice> german = {{"Sichern", Choice::Role::accept},
                                        {"Abbrechen", Choice::Role::reject},
                                        {"Nicht sichern", Choice::Role::destructive}};
    EXPECT_EQ(askAnd(german, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }), 1);
    EXPECT_EQ(askAnd(german, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }), 0);
    EXPECT_EQ(askAnd(german, [](QMessageBox& box) { box.close(); }), 1);

    // The default is the first accepting choice wherever it stands.
    const std::vector<Choice> later = {{"Abbrechen", Choice::Role::reject},
                                       {"Ersetzen", Choice::Role::accept}};
    EXPECT_EQ(askAnd(later,
                     [](QMessageBox& box) {
                         EXPECT_EQ(box.defaultButton()->text(), "Ersetzen");
                         QTest::keyClick(&box, Qt::Key_Return);
                     }),
              1);
}

} // namespace
} // namespace vellumark
