#include "model/chapter_files.h"

#include "chapters/chapter_file.h"
#include "chapters/chapter_list.h"
#include "model/episode.h"
#include "model/failure_text.h"
#include "model/workspace.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace vellumark {

namespace {

QStringList exportFilters() {
    QStringList filters;
    for (const ChapterFormatInfo& info : chapterFormats())
        filters << QString::fromStdString(chapterFileFilter(info.format));
    return filters;
}

// The first format, in menu order, that claims the name's extension (".txt" is chapter text).
ChapterFormat formatForExport(const QString& path) {
    const std::string extension = QFileInfo(path).suffix().toLower().toStdString();
    for (const ChapterFormatInfo& info : chapterFormats())
        if (std::ranges::find(info.extensions, extension) != info.extensions.end())
            return info.format;
    return ChapterFormat::podcastJSON;
}

} // namespace

void importChapters(Episode& episode) {
    Workspace& workspace = Workspace::shared();
    QStringList filters;
    for (const std::string& filter : chapterFileFilters())
        filters << QString::fromStdString(filter);
    const QStringList chosen =
        workspace.platform().chooseFilesToOpen(QObject::tr("Choose a chapter file."), filters);
    if (chosen.isEmpty()) return;
    const QString name = QFileInfo(chosen.first()).fileName();
    Chapters chapters;
    try {
        chapters = ChapterList::readFile(QFile::encodeName(chosen.first()).toStdString()).chapters;
    } catch (const std::exception& error) {
        workspace.setAlert(failureLine(name, error));
        return;
    }
    if (!episode.tags().chapters.empty() &&
        workspace.platform().ask(
            QObject::tr("Replace the chapters of “%1”?").arg(episode.fileName()),
            QObject::tr("The chapters in the file take the place of the ones here."),
            {QObject::tr("Replace"), QObject::tr("Cancel")}) != 0)
        return;
    Tags tags = episode.tags();
    tags.chapters = std::move(chapters);
    episode.setTags(std::move(tags));
}

void exportChapters(const Episode& episode) {
    Workspace& workspace = Workspace::shared();
    const auto target = workspace.platform().chooseSaveLocation(
        QFileInfo(episode.url()).completeBaseName() + QStringLiteral(".json"), exportFilters());
    if (!target) return;
    const QString name = QFileInfo(*target).fileName();
    // Writing the list over the audio file would destroy the episode.
    if (QFileInfo(*target) == QFileInfo(episode.url())) {
        workspace.setAlert(
            name + QStringLiteral(": ") +
            QObject::tr("This is the episode the chapters come from; choose another file."));
        return;
    }
    const std::string text = ChapterList::render(episode.tags().chapters, formatForExport(*target),
                                                 episode.fileName().toStdString());
    QSaveFile file(*target);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size()) ||
        !file.commit())
        workspace.setAlert(name + QStringLiteral(": ") + file.errorString());
}

} // namespace vellumark
