/*
 * Picks the local files out of a drag's URLs and puts them in an order that depends on their
 * names, not on the order in which the drag listed them.
 */
#include "widgets/dropped_files.h"

#include <QFileInfo>
#include <QMimeData>
#include <algorithm>
#include <vector>

namespace vellumark {

bool carriesFiles(const QMimeData& data) {
    const QList<QUrl> urls = data.urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

QStringList droppedPaths(const QList<QUrl>& urls) {
    struct Dropped {
        QList<uint> key; // code points: UTF-16 units would put U+10000 and up before U+E000
        QString path;
    };
    std::vector<Dropped> dropped;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue; // nothing to load from it
        QString path = url.toLocalFile();
        // With a trailing slash QFileInfo::fileName() is empty, so "/a/b/" would sort under no
        // name instead of "b". The size test leaves the root "/" whole.
        if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
        const QString name = QFileInfo(path).fileName();
        // Normalisation goes into the key alone; the path keeps its own spelling so that it still
        // opens the file.
        dropped.push_back({name.normalized(QString::NormalizationForm_C).toUcs4(), path});
    }
    std::stable_sort(dropped.begin(), dropped.end(),
                     [](const Dropped& a, const Dropped& b) { return a.key < b.key; });
    QStringList paths;
    for (const Dropped& one : dropped) paths << one.path;
    return paths;
}

} // namespace vellumark
