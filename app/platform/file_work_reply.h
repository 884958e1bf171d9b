#pragma once

#include <QObject>
#include <exception>

namespace vellumark {

// The answer to file work started through PlatformServices::runFileWork: signals finished()
// on the main thread once the work is done, never before runFileWork has returned, and then
// deletes itself.
class FileWorkReply : public QObject {
    Q_OBJECT
public:
    explicit FileWorkReply(QObject* parent = nullptr);

    bool isFinished() const { return finished_; }
    // What the work threw (SaveCancelled when it was cancelled); null when it succeeded.
    std::exception_ptr failure() const { return failure_; }

    // For the platform, on the main thread: records the result, emits finished() and deletes
    // the reply from the event loop.
    void finish(std::exception_ptr failure);
    // The same from the event loop, for work that ended inside runFileWork.
    void finishLater(std::exception_ptr failure);

signals:
    void finished();

private:
    bool finished_ = false;
    std::exception_ptr failure_;
};

} // namespace vellumark
