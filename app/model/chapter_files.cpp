#include "model/chapter_files.h"

#include "chapters/chapter_file.h"
#include "chapters/chapter_pictures.h"
#include "model/episode.h"
#include "model/failure_text.h"
#include "model/workspace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace vellumark {

namespace {

QStringList exportFilters() {
    QStringList filters;
    for (const ChapterFormatInfo& info : chapterFormats())
        filters << QString::fromStdString(chapterFileFilter(info.format));
    return filters;
}

// The format the panel's chosen filter names, unless the name the user typed ends in another
// format's extension: typing "list.vtt" with the first filter left chosen means WebVTT.
ChapterFormat formatForExport(const Dialogs::SaveLocation& target) {
    const std::string name = QFile::encodeName(QFileInfo(target.path).fileName()).toStdString();
    const std::string extension = QFileInfo(target.path).suffix().toLower().toStdString();
    for (const ChapterFormatInfo& info : chapterFormats()) {
        if (QString::fromStdString(chapterFileFilter(info.format)) != target.chosenFilter) continue;
        const bool fits = extension.empty() ||
                          std::ranges::find(info.extensions, extension) != info.extensions.end() ||
                          !chapterFormatForFileName(name);
        if (fits) return info.format;
    }
    return chapterFormatForExport(std::nullopt, name);
}

} // namespace

void importChapters(Workspace& workspace, Episode& episode) {
    QStringList filters;
    for (const std::string& filter : chapterFileFilters())
        filters << QString::fromStdString(filter);
    const QStringList chosen =
        workspace.platform().chooseFilesToOpen(QObject::tr("Choose a chapter file."), filters);
    if (chosen.isEmpty()) return;
    const QString name = QFileInfo(chosen.first()).fileName();
    ChapterPictures::Loaded loaded;
    try {
        loaded = loadChapterFile(QFile::encodeName(chosen.first()).toStdString());
    } catch (const std::exception& error) {
        workspace.setAlert(failureLine(name, error));
        return;
    }
    if (!episode.tags().chapters.empty() &&
        workspace.platform().ask(
            QObject::tr("Replace the chapters of “%1”?").arg(episode.fileName()),
            QObject::tr("The chapters in the file take the place of the ones here."),
            {{QObject::tr("Replace"), Choice::Role::accept},
             {QObject::tr("Cancel"), Choice::Role::reject}}) != 0)
        return;
    Tags tags = episode.tags();
    tags.chapters = std::move(loaded.chapters);
    const bool pictures = picturedChapters(tags.chapters) > 0;
    episode.setTags(std::move(tags));
    // An M4A keeps chapter pictures only in its QuickTime chapter track.
    if (pictures && episode.file().format == AudioFormat::mp4)
        episode.setWriteQuickTimeChapters(true);
    if (const std::string note = loaded.note(); !note.empty())
        workspace.setAlert(name + QStringLiteral(": ") + QString::fromStdString(note) +
                           QStringLiteral("."));
}

void exportChapters(Workspace& workspace, const Episode& episode) {
    const QFileInfo audio(episode.url());
    const auto target = workspace.platform().chooseSaveLocation(
        QObject::tr("Export Chapters"),
        audio.absoluteDir().filePath(audio.completeBaseName() + QStringLiteral(".json")),
        exportFilters());
    if (!target) return;
    const QString name = QFileInfo(target->path).fileName();
    const std::filesystem::path path = QFile::encodeName(target->path).toStdString();
    const std::filesystem::path episodePath = QFile::encodeName(episode.url()).toStdString();
    // Refused before a folder for pictures is asked for.
    try {
        checkNotTheEpisode(path, episodePath);
    } catch (const std::exception& error) {
        workspace.setAlert(failureLine(name, error));
        return;
    }
    const Chapters& chapters = episode.tags().chapters;
    const ChapterFormat format = formatForExport(*target);
    std::vector<std::string> pictureNames;
    const bool pictures = picturedChapters(chapters) > 0;
    if (pictures && chapterFormatInfo(format).namesPictures) {
        const QString listFolder = QFileInfo(target->path).absolutePath();
        const auto folder = workspace.platform().chooseFolder(
            QObject::tr("Choose a folder for the chapter pictures, or cancel to export the "
                        "chapters without them."),
            listFolder);
        if (folder) {
            try {
                pictureNames =
                    ChapterPictures::exportTo(chapters, QFile::encodeName(*folder).toStdString(),
                                              QFile::encodeName(listFolder).toStdString())
                        .names;
            } catch (const std::exception& error) {
                workspace.setAlert(failureLine(QFileInfo(*folder).fileName(), error));
                return;
            }
        }
    }
    try {
        saveChapterFile(chapters, path, format, episodePath, pictureNames);
    } catch (const std::exception& error) {
        workspace.setAlert(failureLine(name, error));
    }
}

} // namespace vellumark
