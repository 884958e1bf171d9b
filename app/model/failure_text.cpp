/*
 * Turns a caught exception into display text: failureReason() words the reason and fromStdString()
 * decodes it as UTF-8, so that text must be UTF-8.
 */
#include "model/failure_text.h"

#include "records/failure_reason.h"

namespace vellumark {

QString failureText(const std::exception& error) {
    return QString::fromStdString(failureReason(error));
}

QString failureLine(const QString& fileName, const std::exception& error) {
    return fileName + QStringLiteral(": ") + failureText(error);
}

QString failureText(const std::exception& error, const std::filesystem::path& path) {
    return QString::fromStdString(failureReason(error, path));
}

} // namespace vellumark
