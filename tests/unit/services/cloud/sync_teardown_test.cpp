// Tearing the sync service, its store and its transport down while commits are on their way, over
// the real HTTP transport against a loopback server: nothing resumes into freed memory (the
// sanitizer build runs these).
#include <gtest/gtest.h>

#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <vector>

#include "platform/memory_preference_store.h"
#include "platform/network_http_transport.h"
#include "platform/rest_document_store.h"
#include "services/firestore_sync_service.h"
#include "services/profile_service.h"
#include "support/loopback_cloud.h"
#include "support/test_support.h"
#include "unit/services/cloud/fake_cloud.h"

using namespace velorin;
using namespace std::chrono_literals;
using test::await;

namespace {

// Reads are answered as an empty account; the first commit (the account document) is taken;
// every later commit is held without an answer until `answerHeld`.
class SilentCommitServer {
public:
    SilentCommitServer() {
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { _read(socket); });
            }
        });
        _server.listen(QHostAddress::LocalHost);
    }
    QUrl base() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(_server.serverPort())); }
    int held() const { return static_cast<int>(_held.size()); }
    void answerHeld() {
        for (const auto& socket : _held)
            if (socket) _answer(socket, 200, "{}");
        _held.clear();
    }

private:
    void _read(QTcpSocket* socket) {
        QByteArray& buffer = _buffers[socket];
        buffer += socket->readAll();
        while (const std::optional<QByteArray> requestLine = test::takeRequestLine(buffer)) {
            if (requestLine->contains(":commit")) {
                if (_commits++ == 0) {
                    _answer(socket, 200, "{}");
                } else {
                    _held.emplace_back(socket);
                }
            } else if (requestLine->contains("/documents/users/u1 ")) {
                _answer(socket, 404, R"({"error":{"status":"NOT_FOUND"}})");
            } else {
                _answer(socket, 200, "{}");
            }
        }
    }
    static void _answer(QTcpSocket* socket, int status, const QByteArray& body) {
        socket->write("HTTP/1.1 " + QByteArray::number(status) +
                      " X\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                      "\r\n\r\n" + body);
    }

    QTcpServer _server;
    QHash<QTcpSocket*, QByteArray> _buffers;
    std::vector<QPointer<QTcpSocket>> _held;
    int _commits = 0;
};

TEST(SyncTeardown, CommitsInFlightOutliveTheServiceStoreAndTransportSafely) {
    struct Case {
        const char* name;
        bool answerAfterTheService;  // the held commits are answered once the service is gone
    };
    const Case cases[] = {{"a server that never answers", false}, {"answers arriving during teardown", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SilentCommitServer server;
        platform::FirestoreEndpoint endpoint;
        endpoint.projectId = QStringLiteral("demo");
        endpoint.base = server.base();
        // Short, so that a request left behind would run out while the test still watches.
        endpoint.timeout = 1500ms;
        auto transport = std::make_shared<platform::NetworkHttpTransport>();
        auto store = std::make_shared<platform::RestDocumentStore>(endpoint, transport, platform::TokenSource{});
        auto auth = std::make_shared<test::SyncFakeAuth>();
        auth->user = test::SyncFakeAuth::userOf("u1");

        platform::MemoryPreferenceStore prefs;
        ProfileService profiles{prefs};
        await(profiles.selectProfile(await(profiles.createProfile("Anna")).id()));
        QList<Bookmark> bookmarks;
        for (int i = 0; i < 1500; ++i)
            bookmarks.append(Bookmark(VerseReference("gen", 1 + i / 30, QString::number(1 + i % 30)), std::nullopt,
                                      QStringLiteral("b%1").arg(i), DateTime::local(2024, 3, 1, 1)));
        await(profiles.applyMergedData(ProfileData(bookmarks, {}, {}, {}, {}, {}, std::nullopt)));

        auto sync = std::make_unique<FirestoreSyncService>(profiles);
        sync->setDigestStore(&prefs);
        // Initialisation queues the first restore: an empty pull, then the push of every item.
        await(sync->initialize(store, auth));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.held() >= 2; }, 60000));
        EXPECT_EQ(sync->state().status, SyncStatus::syncing);

        sync.reset();
        if (c.answerAfterTheService) server.answerHeld();
        QTest::qWait(300);
        // Then the store and the transport, with whatever they still have on the way, and a wait
        // past the transport's own time limit.
        store.reset();
        transport.reset();
        QTest::qWait(2000);
    }
}

// The transport goes first, with requests waiting on it: they end at once as ended by their
// owner, never through a timer or reply that outlives it, and never as an answer or a failure.
TEST(SyncTeardown, ATransportThatGoesEndsItsRequests) {
    SilentCommitServer server;
    auto transport = std::make_unique<platform::NetworkHttpTransport>();
    platform::HttpRequest request;
    request.method = "POST";
    request.url = server.base().resolved(QUrl(QStringLiteral("v1/x:commit")));
    request.body = "{}";
    std::optional<QString> code;
    bool done = false;
    bool ownerGone = false;
    auto sending = [&](std::chrono::milliseconds timeout) -> QCoro::Task<> {
        try {
            co_await transport->send(request, timeout);
        } catch (const platform::CloudError& e) {
            code = e.code();
        } catch (const platform::OwnerGone&) {
            ownerGone = true;
        }
        done = true;
    };
    // The first commit is answered; later ones are held.
    await(transport->send(request, 60s));
    // A short time limit, so that a timer left behind would fire while the test still watches. A
    // loaded machine may let it run out before the server holds the request: that request has
    // ended as it should, and the next one gets twice the time.
    std::chrono::milliseconds timeout = 1s;
    std::vector<QCoro::Task<>> tasks;
    for (;;) {
        const int held = server.held();
        code.reset();
        done = false;
        tasks.push_back(sending(timeout));
        ASSERT_TRUE(QTest::qWaitFor([&] { return done || server.held() > held; }, 120000));
        if (!done) break;
        EXPECT_EQ(code, QStringLiteral("timeout"));
        EXPECT_FALSE(ownerGone);
        timeout *= 2;
    }
    transport.reset();
    EXPECT_TRUE(done);
    EXPECT_TRUE(ownerGone);
    EXPECT_EQ(code, std::nullopt);
    server.answerHeld();
    QTest::qWait(int((timeout + 500ms).count()));
}

}  // namespace
