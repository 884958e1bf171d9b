// A translation installed for the user's language is what the program shows.
#include "editor_test_support.h"
#include "fake_platform.h"
#include "model/template_store.h"
#include "shell/app_actions.h"
#include "shell/translations.h"
#include "test_support.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTranslator>
#include <gtest/gtest.h>

namespace vellumark {
namespace {

// The German text comes from a catalogue compiled here, so the test needs Qt's lrelease tool and
// is skipped where none is found.
TEST(Translations, TheProgramSpeaksTheUsersLanguageWhenItsTranslationIsInstalled) {
    QString lrelease = QStandardPaths::findExecutable(QStringLiteral("lrelease"));
    // With a folder list given, findExecutable looks only there and not in PATH, hence two
    // searches.
    if (lrelease.isEmpty())
        lrelease = QStandardPaths::findExecutable(QStringLiteral("lrelease"),
                                                  {QStringLiteral("/usr/lib/qt6/bin")});
    if (lrelease.isEmpty()) GTEST_SKIP() << "lrelease (qt6-l10n-tools) is not installed";
    test::TemporaryFolder folder;
    // One text is translated and the rest are absent, so a single run shows both a translation and
    // the fallback.
    test::writeFile(folder / "vellumark_de.ts",
                    test::bytesOf(R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS><TS version="2.1" language="de">
<context><name>vellumark::AppActions</name>
<message><source>Save All</source><translation>Alles sichern</translation></message>
</context></TS>
)"));
    // lrelease writes vellumark_de.qm beside its source, in the folder handed to
    // installTranslations below.
    ASSERT_EQ(QProcess::execute(lrelease, {test::qPath(folder / "vellumark_de.ts")}), 0);

    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QList<QTranslator*> installed = installTranslations(*qApp, test::qPath(folder.path()));
    // Put back before the assertion: a failing ASSERT returns at once and would leave German as
    // the default for later tests.
    QLocale::setDefault(before);
    ASSERT_FALSE(installed.isEmpty());

    FakeDesktop desktop;
    TemplateStore store(test::qPath(folder / "templates"), desktop.workspace);
    AppActions actions(desktop.workspace, store);
    EXPECT_EQ(actions.saveAll->text(), "Alles sichern");
    EXPECT_EQ(actions.revert->text(), "Revert to Saved") << "untranslated texts stay English";
    // Translators belong to the whole application, so they come out before later tests expect
    // English.
    for (QTranslator* translator : installed) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

} // namespace
} // namespace vellumark
