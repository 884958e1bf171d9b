/*
 * Keeps templates as files in one folder and treats that folder as the truth: saving and deleting
 * change the files, then reload() rebuilds the list and the id-to-path map from disk. A template
 * is recognised by its id, while its file name follows from its name, so a rename moves it to
 * another file. Import runs through save() for each file; export writes elsewhere and leaves the
 * listing alone.
 */
#include "model/template_store.h"

#include "model/failure_text.h"
#include "model/workspace.h"
#include "platform/platform_services.h"
#include "template/template_file.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <algorithm>

namespace vellumark {
namespace {

std::filesystem::path localPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The listed templates' names in the order the user expects: case-insensitive, numbers by
// value, the user's locale.
void sortByName(std::vector<Template>& templates) {
    // Qt collates the C locale by code point alone, ignoring the numeric mode; under it
    // (containers, minimal sessions) English collation keeps the order people expect.
    const QLocale locale = QLocale::system();
    QCollator collator(locale.language() == QLocale::C ? QLocale(QLocale::English) : locale);
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // With numeric mode "Show 2" sorts before "Show 10". Names that compare equal, such as "Intro"
    // and "intro", keep the order in which the folder listed them.
    std::stable_sort(templates.begin(), templates.end(), [&](const Template& a, const Template& b) {
        return collator.compare(QString::fromStdString(a.name), QString::fromStdString(b.name)) < 0;
    });
}

} // namespace

TemplateStore::TemplateStore(QString folder, Workspace& workspace)
    : folder_(std::move(folder)), workspace_(workspace) {
    QDir().mkpath(folder_); // on failure the store finds nothing and saving reports why
    // The signal sent by this first reload comes before anyone can connect to it, so users of a
    // new store read templates() directly.
    reload();
}

QString TemplateStore::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Vellumark/Templates");
}

// An empty result tells save() that there is no old file to replace and deleteTemplate() that
// there is nothing to trash.
QString TemplateStore::fileOf(const Template& made) const {
    const auto found = files_.find(made.id.text());
    return found == files_.end() ? QString() : found->second;
}

void TemplateStore::reload() {
    std::vector<Template> listed;
    files_.clear();
    const QDir dir(folder_);
    // Hidden files are included because a template named ".draft" is stored as
    // ".draft.podcasttemplate" and would otherwise vanish from the list.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString& name : names) {
        if (QFileInfo(name).suffix() != u"podcasttemplate") continue;
        const QString path = dir.filePath(name);
        try {
            // Loading throws before the map or the list is touched, so a failed file leaves no
            // half entry. If two files carry the same id, both are listed and the map keeps the
            // path read last.
            Template made = loadTemplate(localPath(path));
            files_[made.id.text()] = path;
            listed.push_back(std::move(made));
        } catch (const std::exception&) {
            // Unreadable or foreign files stay in the folder, unlisted.
        }
    }
    sortByName(listed);
    templates_ = std::move(listed);
    emit templatesChanged();
}

// The new file is written before the old one is removed, so a failed write throws with the old
// file still in place. Renaming "Intro" to "Outro" writes Outro.podcasttemplate, then removes
// Intro.podcasttemplate; with an unchanged name both paths are equal and nothing is removed.
void TemplateStore::save(const Template& made) {
    const QString current = fileOf(made);
    const QString target = uniqueURL(QString::fromStdString(made.name), current);
    saveTemplate(made, localPath(target));
    if (!current.isEmpty() && current != target) QFile::remove(current);
    reload();
}

void TemplateStore::deleteTemplate(const Template& made) {
    const QString file = fileOf(made);
    if (!file.isEmpty()) workspace_.platform().moveToTrash(file);
    reload();
}

void TemplateStore::importFiles() {
    workspace_.platform().chooseFilesToOpen(
        this, tr("Choose templates to import."), fileType() << tr("JSON files (*.json)"),
        [this](const QStringList& chosen) { importPaths(chosen); });
}

void TemplateStore::importPaths(const QStringList& paths) {
    for (const QString& path : paths) {
        try {
            // An imported template whose id is already listed replaces that template's file, as
            // any save would.
            save(loadTemplate(localPath(path)));
        } catch (const std::exception& error) {
            workspace_.setAlert(failureLine(QFileInfo(path).fileName(), error));
        }
    }
}

void TemplateStore::exportTemplate(const Template& made) {
    workspace_.platform().chooseSaveLocation(
        this, QObject::tr("Export Template"),
        sanitized(QString::fromStdString(made.name)) + extension(), fileType(),
        [this, made](const std::optional<Dialogs::SaveLocation>& target) {
            if (!target) return;
            try {
                saveTemplate(made, localPath(target->path));
            } catch (const std::exception& error) {
                workspace_.setAlert(failureText(error));
            }
        });
}

// Tries "Intro", then "Intro 2", "Intro 3" and so on until a name is free or is the file being
// replaced. Without that second stop, saving a template again under its own name would move it to
// a numbered file each time.
QString TemplateStore::uniqueURL(const QString& name, const QString& replacing) const {
    const QDir dir(folder_);
    const QString stem = sanitized(name);
    QString candidate = dir.filePath(stem + extension());
    for (int counter = 2; QFileInfo::exists(candidate) && candidate != replacing; ++counter)
        candidate = dir.filePath(stem + u' ' + QString::number(counter) + extension());
    return candidate;
}

// Path separators become dashes, so "a/b:c" gives "a-b-c" and the name cannot point into another
// folder.
QString TemplateStore::sanitized(const QString& name) {
    QString safe = name;
    for (const QChar separator : {u'/', u':', u'\\'}) safe.replace(separator, u'-');
    return safe.isEmpty() ? QStringLiteral("Template") : safe;
}

QStringList TemplateStore::fileType() {
    return {tr("Vellumark templates (*.podcasttemplate)")};
}

QString TemplateStore::mimeType() {
    return QStringLiteral("application/x-vellumark-template");
}

QString TemplateStore::extension() {
    return QStringLiteral(".podcasttemplate");
}

} // namespace vellumark
