#pragma once

#include "template/template.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace vellumark {

class Workspace;

// The user's templates, one file each in a private folder, listed sorted by name. It asks and
// reports failures through the workspace (its platform and its alert).
class TemplateStore : public QObject {
    Q_OBJECT
public:
    // The program's store is on defaultFolder(); tests give another folder.
    TemplateStore(QString folder, Workspace& workspace);
    static QString defaultFolder(); // $XDG_DATA_HOME/Vellumark/Templates

    const std::vector<Template>& templates() const { return templates_; }
    const QString& folder() const { return folder_; }
    // Which file each listed template came from, by template id text (UUID::text()).
    const std::map<std::string, QString>& files() const { return files_; }
    // The file the template came from; empty for a template not listed since the last reload.
    QString fileOf(const Template& made) const;

    void reload();
    void save(const Template& made); // throws
    // Moves the template's file to the trash (through the workspace's platform); never fails.
    void deleteTemplate(const Template& made);
    void importFiles();
    // Reads, decodes and stores each file; a failure sets the alert and the next file goes on.
    void importPaths(const QStringList& paths);
    void exportTemplate(const Template& made);

    QString uniqueURL(const QString& name, const QString& replacing) const;
    static QString sanitized(const QString& name);
    static QStringList fileType(); // name filters of template files
    static QString mimeType();     // application/x-vellumark-template
    static QString extension();    // ".podcasttemplate"

signals:
    void templatesChanged();

private:
    QString folder_;
    Workspace& workspace_;
    std::vector<Template> templates_;
    std::map<std::string, QString> files_; // template id text -> file path
};

} // namespace vellumark
