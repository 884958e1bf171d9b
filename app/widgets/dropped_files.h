#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

class QMimeData;

namespace vellumark {

// Whether a drag carries anything the window takes: at least one local file or folder.
bool carriesFiles(const QMimeData& data);

// The local paths among `urls`, sorted by file name in plain code-point order after NFC
// normalisation (case-sensitive, no numeric ordering); equal names keep their order.
QStringList droppedPaths(const QList<QUrl>& urls);

} // namespace vellumark
