/*
 * Picks out a folder's audio files by name alone: the listing is filtered by extension, sorted by
 * the bytes of each name, and turned into paths under the folder.
 */
#include "model/audio_folder.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace vellumark {

bool isAudioFileName(const QString& name) {
    const QString extension = QFileInfo(name).suffix().toLower();
    return extension == u"mp3" || extension == u"m4a" || extension == u"m4b" || extension == u"mp4";
}

QStringList audioFilesIn(const QString& folder) {
    // Without QDir::Hidden in the filter Qt leaves hidden files out; the order is settled by the
    // sort below.
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Unsorted);
    names.removeIf([](const QString& name) { return !isAudioFileName(name); });
    // UTF-8 byte order is code-point order; UTF-16 order is not (above U+FFFF).
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.toUtf8() < b.toUtf8(); });
    QStringList paths;
    paths.reserve(names.size());
    const QDir dir(folder);
    for (const QString& name : names) paths << dir.filePath(name);
    return paths;
}

} // namespace vellumark
