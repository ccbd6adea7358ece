#pragma once
// An HTTP/1.1 server on the loopback that answers each request from a function of its method and
// target (path and query), one request per connection. For clients under test that must meet a
// server as it really answers, over a real socket.
#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>

namespace velorin::test {

struct LocalAnswer {
    int status = 200;
    QByteArray body;
};

class LocalHttpServer {
public:
    using Answer = std::function<LocalAnswer(const QByteArray& method, const QByteArray& target)>;
    explicit LocalHttpServer(Answer answer) : _answer(std::move(answer)) {
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) _serve(socket);
        });
        _server.listen(QHostAddress::LocalHost);
    }
    // "127.0.0.1:<port>"
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()); }
    int requests() const { return _requests; }

private:
    void _serve(QTcpSocket* socket) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            QByteArray& seen = _pending[socket];
            seen += socket->readAll();
            const qsizetype headEnd = seen.indexOf("\r\n\r\n");
            if (headEnd < 0) return;
            // The body, when there is one, is not needed: the answer depends on the target only.
            qsizetype length = 0;
            for (const QByteArray& line : seen.left(headEnd).split('\n')) {
                if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
            }
            if (seen.size() < headEnd + 4 + length) return;
            const QList<QByteArray> request = seen.left(seen.indexOf("\r\n")).split(' ');
            _pending.remove(socket);
            ++_requests;
            const LocalAnswer answer = _answer(request.value(0), request.value(1));
            socket->write("HTTP/1.1 " + QByteArray::number(answer.status) +
                          " X\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                          QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body);
            socket->disconnectFromHost();
        });
    }

    QTcpServer _server;
    Answer _answer;
    QHash<QTcpSocket*, QByteArray> _pending;
    int _requests = 0;
};

}  // namespace velorin::test
