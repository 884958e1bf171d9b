#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

namespace vellumark {

// One running program per user: a later launch hands its files to the running one over a
// local socket that only this user can reach, and exits.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);
    // The socket in the user's runtime folder ($XDG_RUNTIME_DIR, private to the user).
    static QString defaultSocketPath();

    enum class HandOver { taken, noneRunning, failed };
    // Gives the paths to a running program and waits until it has them.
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
