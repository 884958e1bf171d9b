/*
 * Asks the system with stat(), which follows symlinks, and when that fails leaves device and inode
 * at zero and identifies the file by its normalised path.
 */
#include "model/file_identity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

namespace vellumark {

FileIdentity FileIdentity::of(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0)
        return {
            static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), {}};
    const QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return {0, 0, QFile::encodeName(cleaned).toStdString()};
}

} // namespace vellumark
