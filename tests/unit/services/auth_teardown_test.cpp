// Tearing the sign-in service, its client and its transport down while a sign-in request waits on
// a server that never answers, over the real HTTP transport: nothing resumes into freed memory
// (the sanitizer build runs these) and nobody is told of a change by a service that is going.
#include <gtest/gtest.h>

#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <nlohmann/json.hpp>

#include "platform/cloud_core.h"
#include "platform/keyring.h"
#include "platform/network_http_transport.h"
#include "platform/rest_auth_client.h"
#include "services/auth_service.h"
#include "support/test_support.h"

using namespace velorin;
using namespace std::chrono_literals;
using test::await;

namespace {

// Answers the sign-in calls it is told to with a session, and holds every other request without
// an answer.
class SilentSignInServer {
public:
    explicit SilentSignInServer(QStringList answered) : _answered(std::move(answered)) {
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { _read(socket); });
        });
        _server.listen(QHostAddress::LocalHost);
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()); }
    const QStringList& held() const { return _held; }

private:
    void _read(QTcpSocket* socket) {
        QByteArray& buffer = _buffers[socket];
        buffer += socket->readAll();
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0) return;
        qsizetype length = 0;
        for (const QByteArray& line : buffer.left(headEnd).split('\n'))
            if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
        if (buffer.size() < headEnd + 4 + length) return;
        const QByteArray requestLine = buffer.left(buffer.indexOf("\r\n"));
        buffer.clear();
        // "POST /identitytoolkit.googleapis.com/v1/accounts:signUp?key=k HTTP/1.1" -> "accounts:signUp"
        const QString call = QString::fromLatin1(requestLine.split(' ').value(1)).section(QLatin1Char('?'), 0, 0)
                                 .section(QLatin1Char('/'), -1);
        if (!_answered.contains(call)) {
            _held << call;
            return;
        }
        const nlohmann::json session{
            {"localId", "u1"}, {"idToken", "id"}, {"refreshToken", "r"}, {"expiresIn", "3600"}};
        const QByteArray body = QByteArray::fromStdString(session.dump());
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n" + body);
    }

    QTcpServer _server;
    QStringList _answered;
    QStringList _held;
    QHash<QTcpSocket*, QByteArray> _buffers;
};

// A session kept by an earlier run: the next token request refreshes it.
QString storedSession() {
    return QStringLiteral(R"({"refreshToken":"r","uid":"u1","isAnonymous":true,"providerIds":[]})");
}

enum class Part { service, client, transport };

TEST(AuthTeardown, SignInRequestsHeldByASilentServerEndSafelyWhenTheirOwnersGo) {
    struct Request {
        const char* name;
        QStringList answered;  // calls the server answers before the held one
        QString held;
        bool storedSession;
        // The operation the test starts itself (none: the service's own anonymous sign-in).
        std::function<QCoro::Task<AuthResult>(AuthService&)> start;
    };
    const Request requests[] = {
        {"anonymous sign-in", {}, QStringLiteral("accounts:signUp"), false, {}},
        {"account lookup", {QStringLiteral("accounts:signUp")}, QStringLiteral("accounts:lookup"), false, {}},
        {"token refresh", {}, QStringLiteral("token"), true,
         [](AuthService& auth) { return auth.createAccount(QStringLiteral("a@b.c"), QStringLiteral("secret1"), {}); }},
        {"e-mail sign-in", {}, QStringLiteral("accounts:signInWithPassword"), true,
         [](AuthService& auth) {
             return auth.signInWithEmailPassword(QStringLiteral("a@b.c"), QStringLiteral("secret1"));
         }},
    };
    // The service shares its client, which goes with the last of them.
    const std::vector<Part> orders[] = {
        {Part::service, Part::client, Part::transport},
        {Part::service, Part::transport, Part::client},
        {Part::transport, Part::service, Part::client},
    };
    for (const Request& r : requests) {
        for (const auto& order : orders) {
            SCOPED_TRACE(std::string(r.name) + ", first gone: " + std::to_string(int(order.front())));
            SilentSignInServer server(r.answered);
            auto transport = std::make_shared<platform::NetworkHttpTransport>();
            auto keyring = std::make_shared<platform::MemoryKeyring>();
            auto endpoints =
                platform::AuthEndpoints::emulator(server.host(), QStringLiteral("k"), QStringLiteral("demo"));
            auto client = std::make_shared<platform::RestAuthClient>(endpoints, transport, keyring);
            if (r.storedSession) await(keyring->write(client->keyringKey(), storedSession()));
            auto app = std::make_shared<platform::CloudApp>();
            app->options.projectId = QStringLiteral("demo");
            app->auth = client;
            auto auth = std::make_unique<AuthService>();
            await(auth->initialize(app));

            auto outcome = std::make_shared<std::optional<AuthResult>>();
            if (r.start) {
                [](QCoro::Task<AuthResult> task, std::shared_ptr<std::optional<AuthResult>> into) -> QCoro::Task<> {
                    AuthResult result = co_await std::move(task);
                    into->emplace(result);
                }(r.start(*auth), outcome);
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.held().contains(r.held); }, 30000));
            ASSERT_FALSE(outcome->has_value());

            int notified = 0;
            QObject listener;
            QObject::connect(auth.get(), &Observable::changed, &listener, [&] { ++notified; });
            app.reset();
            for (Part part : order) {
                if (part == Part::service) {
                    notified = 0;
                    auth.reset();
                    // Whatever it waited for, the operation is over, and the going service told nobody.
                    if (r.start) {
                        EXPECT_TRUE(outcome->has_value());
                    }
                    EXPECT_EQ(notified, 0);
                } else if (part == Part::client) {
                    client.reset();
                } else {
                    transport.reset();
                }
            }
            if (r.start) {
                ASSERT_TRUE(outcome->has_value());
                EXPECT_FALSE((*outcome)->success);
            }
            // Past the transport's own time limit would be 20 s; the loop only has to turn.
            QTest::qWait(200);
        }
    }
}

}  // namespace
