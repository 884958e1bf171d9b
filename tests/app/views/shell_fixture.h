#pragma once

// The whole program on the offscreen platform with the desktop's prompts faked: the shared
// workspace and template store, the window and its menus. Each test starts with no episodes,
// no templates and no alert.

#include "../model/model_test_files.h"
#include "fake_platform.h"
#include "model/template_store.h"
#include "model/workspace.h"
#include "shell/main_window.h"
#include "shell/vellumark_app.h"
#include "template/template_file.h"
#include "workspace_waits.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace vellumark::test {

class ShellTest : public ::testing::Test {
protected:
    ShellTest() {
        clearTemplates();
        app.window().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }

    ~ShellTest() override {
        modalWatch.stop();
        auto& workspace = Workspace::shared();
        platform.holdFileWork = false;
        while (platform.releaseFileWork()) {
        }
        EXPECT_TRUE(settle(workspace));
        while (!workspace.episodes().empty()) {
            auto episode = workspace.episodes().front();
            episode->setTags(episode->file().tags);
            episode->setWriteV1(episode->file().id3 && episode->file().id3->writeV1);
            workspace.close(episode);
        }
        workspace.setAlert(std::nullopt);
        QApplication::processEvents();
        clearTemplates();
    }

    static void clearTemplates() {
        QDir folder(TemplateStore::shared().folder());
        for (const QString& name : folder.entryList(QDir::Files)) folder.remove(name);
        TemplateStore::shared().reload();
    }

    MainWindow& window() { return app.window(); }
    Workspace& workspace() { return Workspace::shared(); }
    TemplateStore& store() { return TemplateStore::shared(); }

    QStringList episodeNames() const {
        QStringList names;
        for (const auto& episode : Workspace::shared().episodes()) names << episode->fileName();
        return names;
    }
    QStringList templateNames() const {
        QStringList names;
        for (const auto& made : TemplateStore::shared().templates())
            names << QString::fromStdString(made.name);
        return names;
    }

    QString writeTemplate(const std::string& fileName, const std::string& name) {
        const auto path = folder / fileName;
        saveTemplate(Template(name, {{"artist", "Host"}}), path);
        return qtPath(path);
    }
    QString writeDamaged(const std::string& fileName) {
        const auto path = folder / fileName;
        writeFile(path, Bytes{'{', 'n', 'o'});
        return qtPath(path);
    }

    // Runs `inside` once, as soon as a modal dialog is up (from the event loop the dialog
    // runs). Given up at the end of the test.
    void whenModal(std::function<void(QWidget* dialog)> inside) {
        modalWatch.disconnect();
        modalWatch.setInterval(5);
        QObject::connect(&modalWatch, &QTimer::timeout, [this, inside] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) return;
            modalWatch.stop();
            inside(dialog);
        });
        modalWatch.start();
    }

    static QAction* actionNamed(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text) return action;
        return nullptr;
    }

    static QStringList labels(QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            if (action->isVisible()) texts << (action->isSeparator() ? "---" : action->text());
        return texts;
    }

    QTimer modalWatch;
    TemporaryFolder folder;
    ScopedFakePlatform platform;
    VellumarkApp app{&platform};
};

} // namespace vellumark::test
