// Tearing the sign-in service, the document store, the sign-in client and the transport down
// while a request waits on a server that never answers it, over the real HTTP transport: nothing
// resumes into freed memory (the sanitizer build runs these), nobody is told of a change by a
// service that is going, and whatever waited on the request gets no answer and no failure, only
// the end that says its owner went.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <memory>

#include "platform/keyring.h"
#include "platform/network_http_transport.h"
#include "platform/rest_auth_client.h"
#include "platform/rest_cloud_core.h"
#include "services/auth_service.h"
#include "support/loopback_cloud.h"
#include "support/test_support.h"

using namespace velorin;
using namespace std::chrono_literals;
using test::await;

namespace {

// A session kept by an earlier run: the next token request refreshes it.
QString storedSession() {
    return QStringLiteral(R"({"refreshToken":"r","uid":"u1","isAnonymous":true,"providerIds":[]})");
}

enum class Part { service, store, client, transport };
enum class Ending { waiting, answered, failed, ownerGone };
void PrintTo(Ending ending, std::ostream* out) {
    static const char* names[] = {"waiting", "answered", "failed", "owner gone"};
    *out << names[int(ending)];
}

// How a wait ended, as the code that started it would see it.
QCoro::Task<> record(QCoro::Task<> task, std::shared_ptr<Ending> ending) {
    try {
        co_await std::move(task);
        *ending = Ending::answered;
    } catch (const platform::OwnerGone&) {
        *ending = Ending::ownerGone;
    } catch (const std::exception&) {
        *ending = Ending::failed;
    }
}

using Start = std::function<QCoro::Task<>(AuthService&, platform::DocumentStore&)>;

QCoro::Task<> createAccount(AuthService& auth, platform::DocumentStore&) {
    QCoro::Task<AuthResult> creating = auth.createAccount(QStringLiteral("a@b.c"), QStringLiteral("secret1"), {});
    co_await std::move(creating);
}
QCoro::Task<> deleteAccount(AuthService& auth, platform::DocumentStore&) {
    QCoro::Task<AuthResult> deleting = auth.deleteAccount();
    co_await std::move(deleting);
}

TEST(AuthTeardown, CloudRequestsHeldByASilentServerEndWithNoOutcomeWhenTheirOwnersGo) {
    struct Request {
        const char* name;
        QString held;
        bool storedSession;
        bool signedInFirst;  // the service's own anonymous sign-in has landed before the start
        // The operation a screen would wait on (none: the service's own anonymous sign-in).
        Start start;
    };
    const Request requests[] = {
        {"anonymous sign-in", QStringLiteral("accounts:signUp"), false, false, {}},
        {"account lookup", QStringLiteral("accounts:lookup"), false, false, {}},
        {"token refresh", QStringLiteral("token"), true, false, createAccount},
        {"e-mail sign-in", QStringLiteral("accounts:signInWithPassword"), true, false,
         [](AuthService& auth, platform::DocumentStore&) -> QCoro::Task<> {
             QCoro::Task<AuthResult> signingIn =
                 auth.signInWithEmailPassword(QStringLiteral("a@b.c"), QStringLiteral("secret1"));
             co_await std::move(signingIn);
         }},
        {"password reset", QStringLiteral("accounts:sendOobCode"), true, false,
         [](AuthService& auth, platform::DocumentStore&) -> QCoro::Task<> {
             QCoro::Task<std::optional<QString>> sending = auth.sendPasswordResetEmail(QStringLiteral("a@b.c"));
             co_await std::move(sending);
         }},
        {"account update", QStringLiteral("accounts:update"), false, true, createAccount},
        {"account deletion", QStringLiteral("accounts:delete"), false, true, deleteAccount},
        {"store list", QStringLiteral("list"), false, true, deleteAccount},
        {"store commit", QStringLiteral("commit"), false, true, deleteAccount},
        {"store get", QStringLiteral("get"), false, true,
         [](AuthService&, platform::DocumentStore& store) -> QCoro::Task<> {
             QCoro::Task<std::optional<platform::Document>> reading = store.get(QStringLiteral("config/versions"));
             co_await std::move(reading);
         }},
    };
    // The service and the store share the client and the transport, which go with the last of
    // those that hold them.
    const std::vector<Part> orders[] = {
        {Part::service, Part::store, Part::client, Part::transport},
        {Part::store, Part::transport, Part::service, Part::client},
        {Part::transport, Part::client, Part::store, Part::service},
    };
    for (const Request& r : requests) {
        for (const auto& order : orders) {
            SCOPED_TRACE(std::string(r.name) + ", first gone: " + std::to_string(int(order.front())));
            test::LoopbackCloud server;
            server.hold(r.held);
            auto transport = std::make_shared<platform::NetworkHttpTransport>();
            auto keyring = std::make_shared<platform::MemoryKeyring>();
            std::shared_ptr<platform::CloudApp> app;
            {
                platform::RestCloudCore core(transport, keyring);
                app = test::loopbackApp(core, server);
            }
            auto client = std::dynamic_pointer_cast<platform::RestAuthClient>(app->auth);
            std::shared_ptr<platform::DocumentStore> store = app->firestore;
            ASSERT_TRUE(client && store);
            if (r.storedSession) await(keyring->write(client->keyringKey(), storedSession()));
            auto auth = std::make_unique<AuthService>();
            await(auth->initialize(app));
            if (r.signedInFirst) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return auth->currentUser().has_value(); }, 30000));
            }

            auto ending = std::make_shared<Ending>(Ending::waiting);
            if (r.start) record(r.start(*auth, *store), ending);
            ASSERT_TRUE(QTest::qWaitFor([&] { return server.heldCalls().contains(r.held); }, 30000));
            ASSERT_EQ(*ending, Ending::waiting);

            int notified = 0;
            QObject listener;
            QObject::connect(auth.get(), &Observable::changed, &listener, [&] { ++notified; });
            app.reset();
            for (Part part : order) {
                if (part == Part::service) {
                    notified = 0;
                    auth.reset();
                    EXPECT_EQ(notified, 0) << "a going service told its listeners of a change";
                    // The service's own operations end while it goes.
                    if (r.start && r.held != QLatin1String("get")) {
                        EXPECT_EQ(*ending, Ending::ownerGone);
                    }
                } else if (part == Part::store) {
                    store.reset();
                } else if (part == Part::client) {
                    client.reset();
                } else {
                    transport.reset();
                }
                // Never an answer or a failure that a screen would act on.
                EXPECT_TRUE(*ending == Ending::waiting || *ending == Ending::ownerGone) << testing::PrintToString(*ending);
            }
            if (r.start) {
                EXPECT_EQ(*ending, Ending::ownerGone);
            }
            // Past the transport's own time limit would be 20 s; the loop only has to turn.
            QTest::qWait(200);
        }
    }
}

}  // namespace
