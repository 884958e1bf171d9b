#pragma once

#include <QStringList>

namespace vellumark {

class TemplateStore;
class Workspace;

enum class TemplateFailures { report, ignore };

// Files arriving from the system or from a drop: the template files among `paths` (extension
// exactly "podcasttemplate") are stored first, in order, then everything else is opened with
// one Workspace::open call, also when nothing is left. A template that cannot be read, decoded
// or stored either sets the alert ("name: reason", the last failure winning) or is skipped.
void takeInFiles(Workspace& workspace, TemplateStore& store, const QStringList& paths,
                 TemplateFailures failures);

bool isTemplateFile(const QString& path);

} // namespace vellumark
