#pragma once
// A loopback server that speaks enough of the sign-in and document REST interfaces for one
// account "u1" to sign in, be read and be deleted: every call is answered as a working service
// would, except those it is told to hold (no answer ever) or to refuse (with the service's error
// message). It counts the calls it got. Calls are named as the tests name them: the sign-in ones
// by their REST name ("accounts:signUp", "token"), the store's "get", "list" and "commit".
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "platform/cloud_core.h"

namespace velorin::test {

// Takes the first whole request off `buffer` and gives its request line ("GET /x HTTP/1.1"), or
// nothing while the request is still coming.
inline std::optional<QByteArray> takeRequestLine(QByteArray& buffer) {
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) return std::nullopt;
    const QByteArray head = buffer.left(headEnd);
    qsizetype length = 0;
    for (const QByteArray& line : head.split('\n'))
        if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
    if (buffer.size() < headEnd + 4 + length) return std::nullopt;
    buffer.remove(0, headEnd + 4 + length);
    return head.left(head.indexOf("\r\n"));
}

class LoopbackCloud {
public:
    LoopbackCloud() {
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { _read(socket); });
        });
        _server.listen(QHostAddress::LocalHost);
    }
    // "127.0.0.1:port", as the emulator variables give a host.
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()); }

    void hold(const QString& call) { _held << call; }
    void refuse(const QString& call, const QString& restMessage) { _refused.insert(call, restMessage); }
    // The calls held so far, and how often each call came.
    const QStringList& heldCalls() const { return _heldCalls; }
    int count(const QString& call) const { return _counts.value(call); }

private:
    static QString callOf(const QByteArray& method, const QString& path) {
        const qsizetype documents = path.indexOf(QLatin1String("/documents"));
        if (documents < 0) return path.section(QLatin1Char('/'), -1);
        if (path.endsWith(QLatin1String(":commit"))) return QStringLiteral("commit");
        // ".../documents/users/u1/notes" names a collection, ".../documents/users/u1" a document.
        const QStringList parts = path.mid(documents + 10).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        return method == "GET" && parts.size() % 2 == 1 ? QStringLiteral("list") : QStringLiteral("get");
    }

    void _read(QTcpSocket* socket) {
        QByteArray& buffer = _buffers[socket];
        buffer += socket->readAll();
        while (const std::optional<QByteArray> line = takeRequestLine(buffer)) {
            const QList<QByteArray> requestLine = line->split(' ');
            const QString path = QString::fromLatin1(requestLine.value(1)).section(QLatin1Char('?'), 0, 0);
            const QString call = callOf(requestLine.value(0), path);
            ++_counts[call];
            if (_held.contains(call)) {
                _heldCalls << call;
                _heldSockets.emplace_back(socket);
                continue;
            }
            if (_refused.contains(call)) {
                const nlohmann::json error{{"error", {{"code", 400}, {"message", _refused.value(call).toStdString()}}}};
                _answer(socket, 400, error);
                continue;
            }
            _answer(socket, call == QLatin1String("get") ? 404 : 200, _answerTo(call));
        }
    }

    static nlohmann::json _answerTo(const QString& call) {
        using json = nlohmann::json;
        if (call == QLatin1String("token"))
            return json{{"id_token", "id"}, {"refresh_token", "r"}, {"expires_in", "3600"}};
        if (call == QLatin1String("accounts:lookup")) return json{{"users", json::array({{{"localId", "u1"}}})}};
        if (call == QLatin1String("get")) return json{{"error", {{"code", 404}, {"status", "NOT_FOUND"}}}};
        if (call.startsWith(QLatin1String("accounts:")) && call != QLatin1String("accounts:delete") &&
            call != QLatin1String("accounts:sendOobCode"))
            return json{{"localId", "u1"}, {"idToken", "id"}, {"refreshToken", "r"}, {"expiresIn", "3600"}};
        return json::object();
    }

    static void _answer(QTcpSocket* socket, int status, const nlohmann::json& body) {
        const QByteArray bytes = QByteArray::fromStdString(body.dump());
        socket->write("HTTP/1.1 " + QByteArray::number(status) + (status == 200 ? " OK" : " Error") +
                      "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(bytes.size()) +
                      "\r\n\r\n" + bytes);
    }

    QTcpServer _server;
    QStringList _held;
    QHash<QString, QString> _refused;
    QStringList _heldCalls;
    QHash<QString, int> _counts;
    QHash<QTcpSocket*, QByteArray> _buffers;
    std::vector<QPointer<QTcpSocket>> _heldSockets;
};

// The default cloud app of `core` with its clients on the server, as the emulator variables put
// them (set only while the app is made).
inline std::shared_ptr<platform::CloudApp> loopbackApp(platform::CloudCore& core, const LoopbackCloud& server) {
    const QByteArray host = server.host().toUtf8();
    qputenv("FIREBASE_AUTH_EMULATOR_HOST", host);
    qputenv("FIRESTORE_EMULATOR_HOST", host);
    platform::CloudOptions options;
    options.apiKey = QStringLiteral("k");
    options.projectId = QStringLiteral("demo");
    auto app = core.initializeApp(QStringLiteral("[DEFAULT]"), options);
    qunsetenv("FIREBASE_AUTH_EMULATOR_HOST");
    qunsetenv("FIRESTORE_EMULATOR_HOST");
    return app;
}

}  // namespace velorin::test
