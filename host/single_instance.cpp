#include "host/single_instance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>

#include "platform/log.h"

namespace velorin::host {

namespace {

constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 5000;
// Longer than one start's turn under the lock (a probe and a listen).
constexpr int kLockMs = 5000;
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

// A real folder (no link) of this user's that nobody else may enter or list.
bool isPrivateFolder(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

}  // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

QString SingleInstance::runtimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime)) return runtime;
    // Missing, or open to others (who could take the socket's name first): a folder of our own.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache)) return QString();
    const QString folder = cache + QStringLiteral("/velorin-runtime");
    const QByteArray name = QFile::encodeName(folder);
    ::mkdir(name.constData(), 0700);
    struct stat info;
    // Ours from an earlier run with a looser mode: closed again.
    if (::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) != 0)
        ::chmod(name.constData(), 0700);
    return isPrivateFolder(folder) ? folder : QString();
}

QString SingleInstance::socketPath() {
    const QString folder = runtimeFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("velorin.socket"));
}

std::optional<QStringList> SingleInstance::decodeArguments(const QByteArray& body) {
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 count = 0;
    in >> count;
    // Each string takes at least its 4-byte length: a count the bytes cannot hold is refused
    // before anything is set aside for it.
    if (in.status() != QDataStream::Ok || count > quint32(body.size() - 4) / 4) return std::nullopt;
    QStringList arguments;
    arguments.reserve(qsizetype(count));
    for (quint32 i = 0; i < count; ++i) {
        QString argument;
        in >> argument;  // reads in steps, never more than the bytes present
        if (in.status() != QDataStream::Ok) return std::nullopt;
        arguments << argument;
    }
    return arguments;
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList& arguments) {
    const QString path = socketPath();
    if (path.isEmpty()) return HandOver::none;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectMs)) return HandOver::none;
    socket.write(encode(arguments));
    QByteArray answer;
    while (answer.size() < kAck.size() && socket.waitForReadyRead(kAnswerMs)) answer += socket.readAll();
    if (answer.startsWith(kAck)) return HandOver::handed;
    qCWarning(velorinLog) << "The running Velorin did not answer:" << socket.errorString();
    return HandOver::noAnswer;
}

SingleInstance::Listen SingleInstance::listen() {
    const QString path = socketPath();
    if (path.isEmpty()) {
        qCWarning(velorinLog) << "No private runtime folder; later starts cannot reach this one";
        return Listen::failed;
    }
    // Starts at the same moment take turns here; the probe and the listen are one step for each.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockMs)) {
        qCWarning(velorinLog) << "Another start holds the start lock";
        return Listen::taken;
    }
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(kConnectMs)) {
        probe.abort();
        return Listen::taken;
    }
    const QLocalSocket::LocalSocketError error = probe.error();
    // Anything but a refusal (or no socket at all) may be a live owner that is slow to accept.
    if (error != QLocalSocket::ConnectionRefusedError && error != QLocalSocket::ServerNotFoundError) {
        qCWarning(velorinLog) << "The socket's owner may still run:" << probe.errorString();
        return Listen::taken;
    }
    // Proven gone: a socket left by a program that ended without closing it.
    QLocalServer::removeServer(path);
    _server = new QLocalServer(this);
    // The folder is private to the user, so the socket needs no access options of its own (they
    // would also let the listen replace a socket that is there).
    if (!_server->listen(path)) {
        qCWarning(velorinLog) << "Later starts cannot reach this one:" << _server->errorString();
        delete _server;
        _server = nullptr;
        return Listen::failed;
    }
    connect(_server, &QLocalServer::newConnection, this, &SingleInstance::_accept);
    return Listen::listening;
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
            socket->read(4 + size);
            const std::optional<QStringList> arguments = decodeArguments(data.mid(4, size));
            if (!arguments) {
                qCWarning(velorinLog) << "A later start sent a message that cannot be read; ignored";
                socket->abort();
                return;
            }
            socket->setProperty("done", true);
            socket->write(kAck);
            socket->flush();
            emit argumentsReceived(*arguments);
            socket->disconnectFromServer();
        });
    }
}

}  // namespace velorin::host
