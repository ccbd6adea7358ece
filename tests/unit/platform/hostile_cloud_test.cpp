// The cloud clients against a server that answers late, huge, deep, malformed or without end.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>
#include <deque>
#include <functional>

#include "platform/keyring.h"
#include "platform/network_http_transport.h"
#include "platform/reply_json.h"
#include "platform/rest_auth_client.h"
#include "platform/rest_document_store.h"
#include "services/cloud/cloud_documents.h"
#include "services/version_config_store.h"
#include "support/test_support.h"

namespace velorin {
namespace {

using json = nlohmann::ordered_json;
using namespace velorin::platform;
using test::await;

// A one-connection-at-a-time HTTP server on the loopback that answers as each test says.
class LocalServer {
public:
    using Behaviour = std::function<void(QTcpSocket*)>;
    explicit LocalServer(Behaviour behaviour) : _behaviour(std::move(behaviour)) {
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                sockets.push_back(socket);
                _behaviour(socket);
            }
        });
        _server.listen(QHostAddress::LocalHost);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(_server.serverPort())); }

    std::vector<QTcpSocket*> sockets;

private:
    QTcpServer _server;
    Behaviour _behaviour;
};

QByteArray httpAnswer(const QByteArray& body, bool withLength = true) {
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n";
    if (withLength) head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return head + "\r\n" + body;
}

HttpRequest get(const QUrl& url) {
    HttpRequest request;
    request.url = url;
    return request;
}

// The timeout and the reply end the request once, whichever comes first: an answer that comes
// after the timeout (and the abort that the timeout causes) touches nothing that is over.
TEST(HostileTransport, AnAnswerAfterTheTimeoutEndsNothingTwice) {
    LocalServer server([](QTcpSocket*) {});  // holds every request unanswered
    NetworkHttpTransport transport;
    try {
        await(transport.send(get(server.url()), std::chrono::milliseconds(100)));
        ADD_FAILURE() << "a request without an answer succeeded";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("timeout"));
    }
    // The late answer arrives on a connection the client has given up.
    for (QTcpSocket* socket : server.sockets) socket->write(httpAnswer("{}"));
    QTest::qWait(200);

    // A freeze of the thread past the timeout while the answer comes in: the timer and the
    // answer are both due when the loop runs again, and only one of them ends the request.
    LocalServer during([](QTcpSocket* socket) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write(httpAnswer(R"({"late":true})"));
            socket->flush();
            QTimer::singleShot(20, [] { QThread::msleep(400); });
        });
    });
    int ends = 0;
    try {
        const HttpResponse late = await(transport.send(get(during.url()), std::chrono::milliseconds(150)));
        ++ends;
        EXPECT_EQ(late.status, 200);
    } catch (const CloudError& e) {
        ++ends;
        EXPECT_EQ(e.code(), QStringLiteral("timeout"));
    }
    EXPECT_EQ(ends, 1);
    QTest::qWait(200);

    // Answers that come about when the timer runs out, a little before or after it.
    for (int round = 0; round < 60; ++round) {
        const int delay = 85 + round % 30;
        LocalServer racing([delay](QTcpSocket* socket) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, delay] {
                socket->readAll();
                QTimer::singleShot(delay, socket, [socket] {
                    socket->write(httpAnswer(R"({"race":true})"));
                    socket->flush();
                });
            });
        });
        int raced = 0;
        try {
            await(transport.send(get(racing.url()), std::chrono::milliseconds(100)));
            ++raced;
        } catch (const CloudError&) {
            ++raced;
        }
        EXPECT_EQ(raced, 1);
        QTest::qWait(20);
    }

    // The transport goes on working, and an answer in time wins over its timer.
    LocalServer prompt([](QTcpSocket* socket) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write(httpAnswer(R"({"ok":true})"));
            socket->disconnectFromHost();
        });
    });
    const HttpResponse response = await(transport.send(get(prompt.url()), std::chrono::milliseconds(5000)));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, QByteArray(R"({"ok":true})"));
    QTest::qWait(100);
}

// Replies past the cap are cut off, whether their size is announced or only shows as they come.
TEST(HostileTransport, RepliesPastTheCapAreRefused) {
    const QByteArray big(64 * 1024, 'x');
    for (const bool announced : {true, false}) {
        SCOPED_TRACE(announced ? "with a length" : "without a length");
        LocalServer server([&](QTcpSocket* socket) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &big, announced] {
                socket->readAll();
                socket->write(httpAnswer(big, announced));
                socket->disconnectFromHost();
            });
        });
        NetworkHttpTransport transport(16 * 1024);
        try {
            await(transport.send(get(server.url()), std::chrono::milliseconds(5000)));
            ADD_FAILURE() << "a reply past the cap was taken";
        } catch (const CloudError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("reply-too-large"));
        }
    }
    EXPECT_EQ(NetworkHttpTransport::kDefaultMaxReplyBytes, 8 * 1024 * 1024);
}

// A transport whose answers come from a function of the request.
class ScriptedTransport : public HttpTransport {
public:
    using Script = std::function<HttpResponse(const HttpRequest&)>;
    explicit ScriptedTransport(Script script) : _script(std::move(script)) {}
    QCoro::Task<HttpResponse> send(HttpRequest request, std::chrono::milliseconds) override {
        requests.push_back(request);
        co_return _script(request);
    }
    std::vector<HttpRequest> requests;

private:
    Script _script;
};

RestDocumentStore storeOn(std::shared_ptr<HttpTransport> transport) {
    return RestDocumentStore(FirestoreEndpoint::emulator(QStringLiteral("127.0.0.1:1"), QStringLiteral("p")),
                             std::move(transport), nullptr);
}

const std::string kNotes = "projects/p/databases/(default)/documents/users/u/notes/";

// Typed fields with a map nested `levels` deep under "deep".
std::string nestedFields(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += R"({"mapValue":{"fields":{"a":)";
    text += R"({"stringValue":"bottom"})";
    for (int i = 0; i < levels; ++i) text += "}}}";
    return R"({"deep":)" + text + "}";
}

std::string documentJson(const std::string& name, const std::string& fields) {
    return R"({"name":")" + name + R"(","fields":)" + fields + "}";
}

HttpResponse ok(const std::string& body) { return {200, QByteArray::fromStdString(body)}; }

// A document nesting deeper than the store allows is refused the way a document of the wrong shape
// is: a read of it fails, and in a list it alone is skipped. No value that deep is ever built.
TEST(HostileStore, DocumentsNestedPastTheStoresLimitAreSkipped) {
    const int kCrash = 200000;  // the fuzzed version document: 600,000 JSON levels
    auto transport = std::make_shared<ScriptedTransport>([&](const HttpRequest& request) {
        if (request.url.path().endsWith(QLatin1String("app_config/versions")))
            return ok(documentJson("projects/p/databases/(default)/documents/app_config/versions",
                                   R"({"history":{"arrayValue":{"values":[)" + nestedFields(kCrash) + "]}}}"));
        return ok(R"({"documents":[)" + documentJson(kNotes + "deep", nestedFields(kCrash)) + "," +
                  documentJson(kNotes + "limit", nestedFields(20)) + "," +
                  documentJson(kNotes + "past", nestedFields(22)) + "," +
                  documentJson(kNotes + "fine", R"({"title":{"stringValue":"t"}})") + "]}");
    });
    RestDocumentStore store = storeOn(transport);
    try {
        await(store.get(QStringLiteral("app_config/versions")));
        ADD_FAILURE() << "a document nested too deep was read";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("invalid-response"));
    }
    std::shared_ptr<DocumentStore> shared = std::make_shared<RestDocumentStore>(
        FirestoreEndpoint::emulator(QStringLiteral("127.0.0.1:1"), QStringLiteral("p")), transport, nullptr);
    const auto version = await(VersionConfigStore([shared] { return shared; }).read());
    EXPECT_TRUE(std::holds_alternative<AppError>(version));

    const QList<Document> notes = await(store.list(QStringLiteral("users/u/notes")));
    QStringList paths;
    for (const Document& d : notes) paths << d.path;
    EXPECT_EQ(paths, QStringList({"users/u/notes/limit", "users/u/notes/fine"}));
}

// The readers of cloud documents bound their own recursion, whatever store hands them a document.
TEST(HostileStore, ReadersRefuseValuesNestedPastTheLimit) {
    const auto typedMap = [](json fields) { return json{{"mapValue", {{"fields", std::move(fields)}}}}; };
    const auto noteWithInk = [&](int levels) {
        json deep = json{{"stringValue", "bottom"}};
        for (int i = 0; i < levels; ++i) deep = typedMap(json{{"a", std::move(deep)}});
        json stroke = typedMap(json{{"extra", std::move(deep)}});
        json strokes = json{{"arrayValue", {{"values", json::array({std::move(stroke)})}}}};
        return cloud::CloudDocumentData{QStringLiteral("n"), json{{"ink", typedMap(json{{"strokes", strokes}})}}};
    };
    QList<cloud::CloudDocumentData> shallow;
    shallow.append(noteWithInk(5));
    EXPECT_EQ(cloud::readNotes(shallow).size(), 1);
    QList<cloud::CloudDocumentData> deep;
    deep.append(noteWithInk(25));
    EXPECT_TRUE(cloud::readNotes(deep).isEmpty());

    EXPECT_NO_THROW(cloud::plainFields(json::parse(nestedFields(20))));
    EXPECT_THROW(cloud::plainFields(json::parse(nestedFields(21))), cloud::CloudFormatError);
}

// Paging ends: a token seen before, or more pages than any collection of ours can fill, stop the
// list with a refusal instead of following the server for ever.
TEST(HostileStore, PagingStopsAtARepeatedTokenOrTooManyPages) {
    const struct {
        const char* what;
        std::function<std::string(int)> token;  // the next token after the n-th request
        size_t requests;
    } cases[] = {
        {"a token every time", [](int n) { return "t" + std::to_string(n); }, 1000},
        {"the same token again", [](int) { return std::string("same"); }, 2},
        {"a round of tokens", [](int n) { return "t" + std::to_string(n % 3); }, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int n = 0;
        auto transport = std::make_shared<ScriptedTransport>(
            [&](const HttpRequest&) { return ok(R"({"documents":[],"nextPageToken":")" + c.token(n++) + R"("})"); });
        RestDocumentStore store = storeOn(transport);
        try {
            await(store.list(QStringLiteral("users/u/notes")));
            ADD_FAILURE() << "an endless list ended";
        } catch (const CloudError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("invalid-response"));
        }
        EXPECT_EQ(transport->requests.size(), c.requests);
    }
}

// A server that answers every page with one large document and a fresh token: the list holds
// at most its cap in all and fails with the store's own code, so memory stays bounded long before
// the page bound. Lists within the cap end as the server says.
TEST(HostileStore, OneListHoldsAtMostItsCapOfPages) {
    constexpr qint64 kPageBytes = 7 * 1000 * 1000;
    const std::string padding(kPageBytes, 'x');
    const struct {
        const char* what;
        int lastPage;  // the page without a next token; 0: none, the pages go on for ever
        bool fails;
    } cases[] = {
        {"pages without end", 0, true},
        {"eight pages, under the cap", 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int served = 0;
        LocalServer server([&](QTcpSocket* socket) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                // One request per connection: the answer closes it.
                if (!socket->readAll().contains("\r\n\r\n") || socket->property("answered").toBool()) return;
                socket->setProperty("answered", true);
                const int page = ++served;
                std::string body = R"({"documents":[)" +
                                   documentJson("projects/p/databases/(default)/documents/users/u/notes/n" +
                                                    std::to_string(page),
                                                R"({"title":{"stringValue":")" + padding + R"("}})") +
                                   "]";
                if (page != c.lastPage) body += R"(,"nextPageToken":"t)" + std::to_string(page) + R"(")";
                body += "}";
                socket->write(httpAnswer(QByteArray::fromStdString(body)));
                socket->disconnectFromHost();
            });
        });
        FirestoreEndpoint endpoint = FirestoreEndpoint::emulator(
            QStringLiteral("127.0.0.1:%1").arg(server.url().port()), QStringLiteral("p"));
        RestDocumentStore store(endpoint, std::make_shared<NetworkHttpTransport>(), nullptr);
        std::optional<QString> code;
        qsizetype documents = 0;
        try {
            documents = await(store.list(QStringLiteral("users/u/notes"))).size();
        } catch (const CloudError& e) {
            code = e.code();
        }
        if (c.fails) {
            EXPECT_EQ(code, QStringLiteral("list-too-large"));
            // The first page past the cap ends it: nothing like the thousand pages of the bound.
            EXPECT_EQ(served, endpoint.maxListBytes / kPageBytes + 1);
        } else {
            EXPECT_EQ(code, std::nullopt);
            EXPECT_EQ(documents, c.lastPage);
        }
    }
    EXPECT_EQ(FirestoreEndpoint().maxListBytes, 64 * 1024 * 1024);
}

// Pages are asked for at the service's largest size; a page past the reply cap (large documents)
// is asked for again in halves, down to one document.
TEST(HostileStore, PagesStartAtTheLargestSizeAndHalveWhenTooLarge) {
    std::vector<int> sizes;
    auto transport = std::make_shared<ScriptedTransport>([&](const HttpRequest& request) -> HttpResponse {
        const int size = QUrlQuery(request.url).queryItemValue(QStringLiteral("pageSize")).toInt();
        sizes.push_back(size);
        if (size > 2) throw CloudError(QStringLiteral("reply-too-large"), "page too large");
        return ok(R"({"documents":[)" + documentJson(kNotes + "a", "{}") + "]}");
    });
    RestDocumentStore store = storeOn(transport);
    EXPECT_EQ(await(store.list(QStringLiteral("users/u/notes"))).size(), 1);
    EXPECT_EQ(sizes, (std::vector<int>{300, 150, 75, 37, 18, 9, 4, 2}));

    // One document alone past the cap cannot be read in smaller pieces.
    sizes.clear();
    auto hopeless = std::make_shared<ScriptedTransport>([&](const HttpRequest& request) -> HttpResponse {
        sizes.push_back(QUrlQuery(request.url).queryItemValue(QStringLiteral("pageSize")).toInt());
        throw CloudError(QStringLiteral("reply-too-large"), "page too large");
    });
    RestDocumentStore alone = storeOn(hopeless);
    EXPECT_THROW(await(alone.list(QStringLiteral("users/u/notes"))), CloudError);
    EXPECT_EQ(sizes.back(), 1);
    EXPECT_EQ(sizes.size(), 9u);
}

// The nesting bound itself: depth counted from the outermost value, strings not counted, items
// of a list dropped alone.
TEST(HostileStore, ReplyNestingIsBoundedBeforeAnythingIsBuilt) {
    EXPECT_TRUE(parseReplyJson(R"([[["[[[[[[["]]])", 3).is_array());
    EXPECT_TRUE(parseReplyJson("[[[[]]]]", 3).is_discarded());
    EXPECT_TRUE(parseReplyJson(R"({"a":"\"[[[[["})", 1).is_object());
    EXPECT_TRUE(parseReplyJson("not json", 8).is_discarded());

    const ReplyJson page = parseReplyJsonItems(R"({"d":[{"a":1},{"b":[[[[1]]]]},[2]],"n":"t"})", 4, 2);
    ASSERT_TRUE(page.value.is_object());
    EXPECT_EQ(page.value["d"], json::parse(R"([{"a":1},[2]])"));
    EXPECT_EQ(page.droppedItems, 1);
    const ReplyJson fine = parseReplyJsonItems(R"({"d":[{"a":[1]}],"n":"t"})", 4, 2);
    EXPECT_EQ(fine.value, json::parse(R"({"d":[{"a":[1]}],"n":"t"})"));
    EXPECT_EQ(fine.droppedItems, 0);
}

// Sign-in answers of the wrong shape are refused with the service's own code for a malformed
// answer, never a JSON library error, an overflowed expiry or an out-of-range time.
TEST(HostileAuth, MalformedSignInAnswersGiveTheServicesCode) {
    QFile file(test::fixturePath("hostile/sign_in_answers.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const json cases = json::parse(file.readAll().toStdString());
    ASSERT_GE(cases.size(), 10u);
    for (const json& c : cases) {
        SCOPED_TRACE(c["what"].get<std::string>());
        auto transport =
            std::make_shared<ScriptedTransport>([answers = std::deque<json>(c["answers"].begin(), c["answers"].end())](
                                                    const HttpRequest&) mutable -> HttpResponse {
                if (answers.empty()) throw CloudError(QStringLiteral("network"), "no more answers");
                const json next = answers.front();
                answers.pop_front();
                const std::string body =
                    next.contains("body_text") ? next["body_text"].get<std::string>() : next["body"].dump();
                return {next["status"].get<int>(), QByteArray::fromStdString(body)};
            });
        RestAuthClient client(
            AuthEndpoints::emulator(QStringLiteral("127.0.0.1:1"), QStringLiteral("k"), QStringLiteral("p")), transport,
            std::make_shared<MemoryKeyring>());
        std::optional<QString> code;
        try {
            await(client.signInWithEmail(QStringLiteral("a@b.test"), QStringLiteral("pw-123456")));
        } catch (const AuthError& e) {
            code = e.code();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "escaped as " << typeid(e).name() << ": " << e.what();
        }
        EXPECT_EQ(code, QStringLiteral("internal-error"));
    }
}

}  // namespace
}  // namespace velorin
