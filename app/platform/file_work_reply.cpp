/*
 * Delivers the result of file work once, directly or through the event loop, and then disposes of
 * the reply.
 */
#include "platform/file_work_reply.h"

namespace vellumark {

FileWorkReply::FileWorkReply(QObject* parent) : QObject(parent) {}

void FileWorkReply::finish(std::exception_ptr failure) {
    if (finished_) return;
    // Set before the signal, so slots can already read the result.
    finished_ = true;
    failure_ = std::move(failure);
    emit finished();
    deleteLater();
}

void FileWorkReply::finishLater(std::exception_ptr failure) {
    QMetaObject::invokeMethod(
        this, [this, failure = std::move(failure)] { finish(failure); }, Qt::QueuedConnection);
}

} // namespace vellumark
