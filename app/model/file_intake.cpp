#include "model/file_intake.h"

#include "model/failure_text.h"
#include "model/template_store.h"
#include "model/workspace.h"
#include "template/template_file.h"

#include <QFileInfo>
#include <exception>

namespace vellumark {

bool isTemplateFile(const QString& path) {
    return QFileInfo(path).suffix() == QLatin1String("podcasttemplate");
}

void takeInFiles(const QStringList& paths, TemplateFailures failures) {
    QStringList rest;
    for (const QString& path : paths) {
        if (!isTemplateFile(path)) {
            rest << path;
            continue;
        }
        try {
            TemplateStore::shared().save(loadTemplate(path.toStdString()));
        } catch (const std::exception& error) {
            if (failures == TemplateFailures::report)
                Workspace::shared().setAlert(failureLine(QFileInfo(path).fileName(), error));
        }
    }
    Workspace::shared().open(rest);
}

} // namespace vellumark
