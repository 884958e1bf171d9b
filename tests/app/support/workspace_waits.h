#pragma once

// Opening and saving end from the event loop: these wait for the workspace's signals.

#include "model/workspace.h"

#include <QSignalSpy>
#include <QStringList>
#include <gtest/gtest.h>

namespace vellumark::test {

// Waits until no open and no save runs or waits; false when one took longer than 10 s.
[[nodiscard]] inline bool settle(Workspace& workspace) {
    while (workspace.isOpening() || workspace.isSaving()) {
        const bool ended = workspace.isOpening()
                               ? QSignalSpy(&workspace, &Workspace::openingFinished).wait(10000)
                               : QSignalSpy(&workspace, &Workspace::saveFinished).wait(10000);
        if (!ended) return false;
    }
    return true;
}

inline void openAndWait(Workspace& workspace, const QStringList& paths) {
    workspace.open(paths);
    ASSERT_TRUE(settle(workspace));
}

inline void saveAndWait(Workspace& workspace, const std::shared_ptr<Episode>& episode) {
    workspace.save(episode);
    ASSERT_TRUE(settle(workspace));
}

inline void saveAllAndWait(Workspace& workspace) {
    workspace.saveAll();
    ASSERT_TRUE(settle(workspace));
}

} // namespace vellumark::test
