#include "host/single_instance.h"

#include <QDataStream>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include "platform/log.h"

namespace velorin::host {

namespace {

constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 5000;
// Arguments are a few short strings; anything longer is not a start of ours.
constexpr quint32 kMaxMessage = 64 * 1024;
const QByteArray kAck = QByteArrayLiteral("ok\n");

QByteArray encode(const QStringList& arguments) {
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << arguments;
    QByteArray message;
    QDataStream framed(&message, QIODevice::WriteOnly);
    framed.setVersion(QDataStream::Qt_6_4);
    framed << quint32(body.size());
    return message + body;
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

QString SingleInstance::socketPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .filePath(QStringLiteral("velorin.socket"));
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList& arguments) {
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(kConnectMs)) return HandOver::none;
    socket.write(encode(arguments));
    QByteArray answer;
    while (answer.size() < kAck.size() && socket.waitForReadyRead(kAnswerMs)) answer += socket.readAll();
    if (answer.startsWith(kAck)) return HandOver::handed;
    qCWarning(velorinLog) << "The running Velorin did not answer:" << socket.errorString();
    return HandOver::noAnswer;
}

bool SingleInstance::listen() {
    const QString path = socketPath();
    // Two starts at the same moment: only one removes a stale socket and listens.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.tryLock(kConnectMs);
    _server = new QLocalServer(this);
    _server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!_server->listen(path)) {
        // A socket left by a program that ended without closing it.
        QLocalServer::removeServer(path);
        if (!_server->listen(path)) {
            qCWarning(velorinLog) << "Later starts cannot reach this one:" << _server->errorString();
            return false;
        }
    }
    connect(_server, &QLocalServer::newConnection, this, &SingleInstance::_accept);
    return true;
}

void SingleInstance::_accept() {
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A start that never finishes its message is dropped.
        QTimer* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, &QLocalSocket::abort);
        timer->start(kAnswerMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->property("done").toBool()) return;
            const QByteArray data = socket->peek(socket->bytesAvailable());
            if (data.size() < 4) return;
            QDataStream in(data);
            in.setVersion(QDataStream::Qt_6_4);
            quint32 size = 0;
            in >> size;
            if (size > kMaxMessage) {
                qCWarning(velorinLog) << "A later start sent too much; ignored";
                socket->abort();
                return;
            }
            if (quint32(data.size()) < 4 + size) return;
            QStringList arguments;
            in >> arguments;
            socket->read(4 + size);
            if (in.status() != QDataStream::Ok) {
                qCWarning(velorinLog) << "A later start sent a message that cannot be read; ignored";
                socket->abort();
                return;
            }
            socket->setProperty("done", true);
            socket->write(kAck);
            socket->flush();
            emit argumentsReceived(arguments);
            socket->disconnectFromServer();
        });
    }
}

}  // namespace velorin::host
