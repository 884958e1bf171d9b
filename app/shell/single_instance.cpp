/*
 * Passes file paths from a new launch to the program already running, over a local socket. The
 * launch calls handOver first and listen only when nobody took the files, since listen removes
 * whatever holds the socket's name. The message is one QStringList written by QDataStream; accept
 * reads it, answers with a single byte and then emits filesHandedOver. Both ends compare the
 * peer's user before any path is sent or read.
 */
#include "shell/single_instance.h"

#include "platform/private_folder.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QUrl>
#include <sys/socket.h>
#include <unistd.h>

namespace vellumark {

namespace {

constexpr int connectTimeoutMs = 2000;
constexpr int answerTimeoutMs = 10000;
constexpr char acknowledgement = '\x06';

// The socket's folder is private already; both ends check the other's user anyway, so files
// go to and come from nobody else even if that folder were not.
bool peerIsThisUser(const QLocalSocket& socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The kernel supplies these credentials, not the peer. If they can't be read, the peer counts
    // as another user.
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &length) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

} // namespace

SingleInstance::SingleInstance(QString socketPath, QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)) {
    // Takes effect when the server starts listening, so it is set before listen can be called.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

QString SingleInstance::defaultSocketPath() {
    const QString folder = privateFolder(
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), QDir::tempPath());
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("vellumark.socket"));
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList& paths) const {
    if (!available()) return HandOver::noneRunning;
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    // Waits without an event loop, so a launch can call this before it has one.
    if (!socket.waitForConnected(connectTimeoutMs)) return HandOver::noneRunning;
    if (!peerIsThisUser(socket)) return HandOver::notOurs;
    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << paths;
    socket.write(message);
    if (!socket.waitForBytesWritten(answerTimeoutMs)) return HandOver::failed;
    // Each wait has its own limit of 10 seconds, and running out of time or losing the connection
    // counts as failed.
    while (socket.bytesAvailable() == 0)
        if (!socket.waitForReadyRead(answerTimeoutMs)) return HandOver::failed;
    return socket.read(1) == QByteArray(1, acknowledgement) ? HandOver::taken : HandOver::failed;
}

bool SingleInstance::listen() {
    if (!available()) return false;
    if (server_.listen(socketPath_)) return true;
    // Nobody of ours answered on it (handOver was tried first): a crashed program's leftover,
    // or another user's listener, which must not keep the name in our folder.
    QLocalServer::removeServer(socketPath_);
    return server_.listen(socketPath_);
}

void SingleInstance::accept() {
    // One newConnection signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(*socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            QDataStream in(socket);
            // A long list can arrive in pieces. An incomplete read is rolled back, and the next
            // readyRead starts again from the first byte.
            in.startTransaction();
            QStringList paths;
            in >> paths;
            if (!in.commitTransaction()) return; // the rest is still on its way
            // Answered before the signal, so the waiting launch can exit however long the
            // receivers take over the files.
            socket->write(QByteArray(1, acknowledgement));
            socket->flush();
            socket->disconnectFromServer();
            emit filesHandedOver(paths);
        });
    }
}

QStringList absolutePaths(const QStringList& arguments) {
    QStringList paths;
    for (const QString& argument : arguments) {
        const QUrl url(argument);
        const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
        // Resolved in the launching process, as the running one may have another working
        // directory: "show/a.mp3" started from /music becomes /music/show/a.mp3.
        paths << QFileInfo(path).absoluteFilePath();
    }
    return paths;
}

} // namespace vellumark
