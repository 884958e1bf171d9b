#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

namespace vellumark {

// One running program per user: a later launch hands its files to the running one over a
// local socket that only this user can reach, and exits. Without a private folder for the
// socket there is no hand-over: every launch opens its own window.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    // The socket in a folder private to the user (see privateFolder); empty when there is none.
    static QString defaultSocketPath();
    bool available() const { return !socketPath_.isEmpty(); }
    QString socketPath() const { return socketPath_; }

    enum class HandOver { taken, noneRunning, failed, notOurs };
    // Gives the paths to a running program and waits until it has them. A program of another
    // user listening on the socket is told nothing (notOurs).
    HandOver handOver(const QStringList& paths) const;
    // Becomes the running program; a socket left behind by one that crashed is replaced.
    // False when the socket cannot be made.
    bool listen();
    QString errorString() const { return server_.errorString(); }

signals:
    void filesHandedOver(const QStringList& paths);

private:
    void accept();
    QString socketPath_;
    QLocalServer server_;
};

// The program's arguments as absolute paths (file: URLs become their local paths).
QStringList absolutePaths(const QStringList& arguments);

} // namespace vellumark
