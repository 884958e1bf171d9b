#pragma once

#include <QString>

namespace vellumark {

// A folder that only this user can reach, for the hand-over socket: `runtimeFolder` (the one Qt
// found, maybe none) when it is ours and private, else "vellumark-<uid>" in `temporaryFolder`,
// made when missing. Empty when neither is this user's alone: a shared folder is never chosen.
QString privateFolder(const QString& runtimeFolder, const QString& temporaryFolder);

} // namespace vellumark
