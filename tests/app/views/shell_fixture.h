#pragma once

// The whole program on the offscreen platform with the desktop's prompts faked: a workspace
// and template store of the test's own, the window and its menus. Each test starts with no
// episodes, no templates and no alert.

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

// The window's detail once it is the selected episode's: a new one is built and put in over the
// next turns of the event loop.
inline QWidget* selectionDetail(MainWindow& window, Workspace& workspace) {
    const auto shows = [&] {
        const auto selected = workspace.selected();
        return !selected ||
               (window.detail() && window.detail()->property("episode").toUuid() == selected->id());
    };
    EXPECT_TRUE(QTest::qWaitFor(shows));
    return window.detail();
}

class ShellTest : public ::testing::Test {
protected:
    ShellTest() {
        app.window().show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }

    // Work the test left held or running ends before the world it works on goes.
    ~ShellTest() override {
        platform.holdFileWork = false;
        while (platform.releaseFileWork()) {
        }
        EXPECT_TRUE(settle(workspace()));
    }

    MainWindow& window() { return app.window(); }
    Workspace& workspace() { return platform.workspace; }
    QWidget* selectionDetail() { return test::selectionDetail(window(), workspace()); }
    TemplateStore& store() { return templateStore; }

    QStringList episodeNames() const {
        QStringList names;
        for (const auto& episode : platform.workspace.episodes()) names << episode->fileName();
        return names;
    }
    QStringList templateNames() const {
        QStringList names;
        for (const auto& made : templateStore.templates())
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

    TemporaryFolder folder;
    FakeDesktop platform;
    TemplateStore templateStore{qtPath(folder / "templates"), platform.workspace};
    VellumarkApp app{platform.workspace, templateStore};
};

} // namespace vellumark::test
