#include "platform/private_folder.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumark {

namespace {

// lstat, not stat: a link is never trusted, wherever it points.
bool isOursAlone(const QString& folder) {
    struct stat status {};
    if (folder.isEmpty() || ::lstat(QFile::encodeName(folder).constData(), &status) != 0)
        return false;
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           (status.st_mode & 0777) == 0700;
}

} // namespace

QString privateFolder(const QString& runtimeFolder, const QString& temporaryFolder) {
    if (isOursAlone(runtimeFolder)) return runtimeFolder;
    const QString own =
        QDir(temporaryFolder).filePath(QStringLiteral("vellumark-%1").arg(::geteuid()));
    // Someone else may have made it first: what is there is checked, whoever made it.
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    return isOursAlone(own) ? own : QString();
}

} // namespace vellumark
