/*
 * Carries chapter lists between an episode and chapter files as a chain of panel callbacks. Import
 * goes from the chosen file through loading, and a question if chapters would be lost, to one edit
 * of the tags. Export goes from the chosen place through a check against the audio file, and a
 * folder question if pictures can be named, to the writing of pictures and then the list. The
 * callbacks keep references to the workspace and the episode, so both must still exist when an
 * answer arrives. Failures end the chain with an alert.
 */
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
    // The name goes to the library in the file system's encoding, while the extension is lowered
    // first, so "LIST.VTT" is looked up as "vtt".
    const std::string name = QFile::encodeName(QFileInfo(target.path).fileName()).toStdString();
    const std::string extension = QFileInfo(target.path).suffix().toLower().toStdString();
    for (const ChapterFormatInfo& info : chapterFormats()) {
        // The panel hands back only the filter's text, so it is matched against the same strings
        // that exportFilters() offered.
        if (QString::fromStdString(chapterFileFilter(info.format)) != target.chosenFilter) continue;
        // The chosen filter stands when the name has no extension, has one of this format's, or
        // has one that maps to no format, as in "part.1". Only an extension of another format
        // overrules it.
        const bool fits = extension.empty() ||
                          std::ranges::find(info.extensions, extension) != info.extensions.end() ||
                          !chapterFormatForFileName(name);
        if (fits) return info.format;
    }
    // Reached when the name overrules the filter, or when the filter matches none of the formats.
    return chapterFormatForExport(std::nullopt, name);
}

} // namespace

namespace {

// The loaded chapters in place of the episode's, as one edit.
void replaceChapters(Workspace& workspace, Episode& episode, ChapterPictures::Loaded loaded,
                     const QString& name) {
    // Works on a copy, because setTags() compares it with the current tags and signals the whole
    // replacement once.
    Tags tags = episode.tags();
    tags.chapters = std::move(loaded.chapters);
    // Counted before the tags are moved into the episode.
    const bool pictures = picturedChapters(tags.chapters) > 0;
    episode.setTags(std::move(tags));
    // An M4A keeps chapter pictures only in its QuickTime chapter track.
    if (pictures && episode.file().format == AudioFormat::mp4)
        episode.setWriteQuickTimeChapters(true);
    if (const std::string note = loaded.note(); !note.empty())
        workspace.setAlert(name + QStringLiteral(": ") + QString::fromStdString(note) +
                           QStringLiteral("."));
}

// Loads the file completely before anything is asked or changed, so an unreadable file costs the
// user no question and leaves the chapters as they were.
void importChapterFile(Workspace& workspace, Episode& episode, const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // Shared, so that the answer's handler can still hold the loaded chapters after this function
    // has returned.
    auto loaded = std::make_shared<ChapterPictures::Loaded>();
    try {
        *loaded = loadChapterFile(QFile::encodeName(path).toStdString());
    } catch (const std::exception& error) {
        workspace.setAlert(failureLine(name, error));
        return;
    }
    // With no chapters there is nothing to lose, so the question is skipped.
    if (episode.tags().chapters.empty())
        return replaceChapters(workspace, episode, std::move(*loaded), name);
    workspace.platform().ask(
        &episode, QObject::tr("Replace the chapters of “%1”?").arg(episode.fileName()),
        QObject::tr("The chapters in the file take the place of the ones here."),
        {{QObject::tr("Replace"), Choice::Role::accept},
         {QObject::tr("Cancel"), Choice::Role::reject}},
        [&workspace, &episode, loaded, name](int answer) {
            // The answer is the position in the button list above: 0 is Replace, and anything else
            // leaves the episode alone.
            if (answer == 0) replaceChapters(workspace, episode, std::move(*loaded), name);
        });
}

// Writes the list, and the pictures into `pictureFolder` when one is given.
void writeChapterFile(Workspace& workspace, const Episode& episode,
                      const Dialogs::SaveLocation& target,
                      const std::optional<QString>& pictureFolder) {
    const Chapters& chapters = episode.tags().chapters;
    std::vector<std::string> pictureNames;
    // Pictures come first because the list has to contain their names. Without a folder the names
    // stay empty and the list mentions no pictures.
    if (pictureFolder) {
        try {
            pictureNames =
                ChapterPictures::exportTo(
                    chapters, QFile::encodeName(*pictureFolder).toStdString(),
                    QFile::encodeName(QFileInfo(target.path).absolutePath()).toStdString())
                    .names;
        } catch (const std::exception& error) {
            // If the pictures fail, the list is not written either, so it cannot name pictures
            // whose export broke off.
            workspace.setAlert(failureLine(QFileInfo(*pictureFolder).fileName(), error));
            return;
        }
    }
    try {
        saveChapterFile(chapters, QFile::encodeName(target.path).toStdString(),
                        formatForExport(target), QFile::encodeName(episode.url()).toStdString(),
                        pictureNames);
    } catch (const std::exception& error) {
        workspace.setAlert(failureLine(QFileInfo(target.path).fileName(), error));
    }
}

void exportChaptersTo(Workspace& workspace, const Episode& episode,
                      const Dialogs::SaveLocation& target) {
    // Refused before a folder for pictures is asked for.
    try {
        checkNotTheEpisode(QFile::encodeName(target.path).toStdString(),
                           QFile::encodeName(episode.url()).toStdString());
    } catch (const std::exception& error) {
        workspace.setAlert(failureLine(QFileInfo(target.path).fileName(), error));
        return;
    }
    // The folder question needs both a chapter with a picture and a format that can name pictures;
    // otherwise the list is written at once.
    const bool pictures = picturedChapters(episode.tags().chapters) > 0;
    if (!pictures || !chapterFormatInfo(formatForExport(target)).namesPictures)
        return writeChapterFile(workspace, episode, target, std::nullopt);
    workspace.platform().chooseFolder(
        &episode,
        QObject::tr("Choose a folder for the chapter pictures, or cancel to export the "
                    "chapters without them."),
        QFileInfo(target.path).absolutePath(),
        [&workspace, &episode, target](const std::optional<QString>& folder) {
            // A cancelled folder panel passes on an empty optional, which writes the list without
            // pictures.
            writeChapterFile(workspace, episode, target, folder);
        });
}

} // namespace

void importChapters(Workspace& workspace, Episode& episode) {
    QStringList filters;
    for (const std::string& filter : chapterFileFilters())
        filters << QString::fromStdString(filter);
    workspace.platform().chooseFilesToOpen(&episode, QObject::tr("Choose a chapter file."), filters,
                                           [&workspace, &episode](const QStringList& chosen) {
                                               // An empty choice means nothing to import; of
                                               // several files only the first is used.
                                               if (!chosen.isEmpty())
                                                   importChapterFile(workspace, episode,
                                                                     chosen.first());
                                           });
}

void exportChapters(Workspace& workspace, const Episode& episode) {
    // The suggestion lies beside the audio and drops only the last extension: "show.01.mp3" gives
    // "show.01.json".
    const QFileInfo audio(episode.url());
    workspace.platform().chooseSaveLocation(
        &episode, QObject::tr("Export Chapters"),
        audio.absoluteDir().filePath(audio.completeBaseName() + QStringLiteral(".json")),
        exportFilters(),
        [&workspace, &episode](const std::optional<Dialogs::SaveLocation>& target) {
            if (target) exportChaptersTo(workspace, episode, *target);
        });
}

} // namespace vellumark
