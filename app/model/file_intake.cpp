/*
 * Sorts arriving paths in one pass: a template is saved as it is met, and other paths are gathered
 * for the workspace.
 */
#include "model/file_intake.h"

#include "model/failure_text.h"
#include "model/template_store.h"
#include "model/workspace.h"
#include "template/template_file.h"

#include <QFileInfo>
#include <exception>

namespace vellumark {

bool isTemplateFile(const QString& path) {
    // Only the text after the last dot counts, and case matters: "a.b.podcasttemplate" matches,
    // "a.PODCASTTEMPLATE" does not.
    return QFileInfo(path).suffix() == QLatin1String("podcasttemplate");
}

void takeInFiles(Workspace& workspace, TemplateStore& store, const QStringList& paths,
                 TemplateFailures failures) {
    QStringList rest;
    for (const QString& path : paths) {
        if (!isTemplateFile(path)) {
            rest << path;
            continue;
        }
        // Caught per file, so one bad template does not stop the rest.
        try {
            store.save(loadTemplate(path.toStdString()));
        } catch (const std::exception& error) {
            if (failures == TemplateFailures::report)
                workspace.setAlert(failureLine(QFileInfo(path).fileName(), error));
        }
    }
    workspace.open(rest);
}

} // namespace vellumark
