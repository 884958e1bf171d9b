// The desktop's question box finds its buttons by role, so a translated program presses the
// button it means.
#include "platform/desktop_platform.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace vellumark {
namespace {

constexpr int unanswered = -2;

// Asks `choices`, then runs `inside` on the box that is up: the question returns before it is
// answered, with no event loop of its own.
int askAnd(const std::vector<Choice>& choices, const std::function<void(QMessageBox&)>& inside) {
    DesktopPlatform desktop;
    QObject receiver;
    int answer = unanswered;
    desktop.ask(&receiver, "Änderungen an „ep.mp3“ sichern?", "", choices,
                [&](int pressed) { answer = pressed; });
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    EXPECT_TRUE(box);
    EXPECT_EQ(answer, unanswered);
    if (box) inside(*box);
    QApplication::processEvents();
    return answer;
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

TEST(DesktopQuestion, AnAnswerForAReceiverThatHasGoneIsDropped) {
    DesktopPlatform desktop;
    auto* receiver = new QObject;
    bool answered = false;
    desktop.ask(receiver, "Replace the chapters of “ep.mp3”?", "",
                {{"Replace", Choice::Role::accept}, {"Cancel", Choice::Role::reject}},
                [&](int) { answered = true; });
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_TRUE(box);
    delete receiver;
    QTest::keyClick(box, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(answered);
}

} // namespace
} // namespace vellumark
