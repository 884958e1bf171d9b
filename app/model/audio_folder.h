#pragma once

#include <QString>
#include <QStringList>

namespace vellumark {

// Whether the name ends in an extension of the audio files we open (any letter case).
bool isAudioFileName(const QString& name);

// The audio files directly inside `folder` (hidden ones left out), in code-point order of
// their names.
QStringList audioFilesIn(const QString& folder);

} // namespace vellumark
