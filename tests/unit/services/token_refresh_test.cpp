// The ID token of a session kept from an earlier run is refreshed once at start, however many
// callers want a token meanwhile, over the real HTTP transport against a loopback server.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <vector>

#include "models/clock.h"
#include "platform/keyring.h"
#include "platform/memory_preference_store.h"
#include "platform/network_http_transport.h"
#include "platform/rest_auth_client.h"
#include "platform/rest_cloud_core.h"
#include "services/auth_service.h"
#include "services/firestore_sync_service.h"
#include "services/profile_service.h"
#include "support/loopback_cloud.h"
#include "support/test_support.h"

using namespace velorin;
using test::await;

namespace {

// What a caller of the store got: the refusal's code, or none while it waits.
QCoro::Task<> readConfig(std::shared_ptr<platform::DocumentStore> store, std::shared_ptr<std::optional<QString>> code) {
    try {
        QCoro::Task<std::optional<platform::Document>> reading = store->get(QStringLiteral("config/versions"));
        co_await std::move(reading);
        code->emplace(QStringLiteral("answered"));
    } catch (const platform::CloudError& e) {
        code->emplace(e.code());
    }
}

// The account was deleted (or its session revoked) or turned off elsewhere. The callers share
// the one refresh on its way and its refusal; a turned-off account's kept session is tried again
// only after the retry interval.
TEST(TokenRefresh, CallersAtOneStartShareOneRefreshAndItsRefusal) {
    const struct {
        const char* refusal;
        const char* code;
        bool triedAgain;
    } cases[] = {
        {"INVALID_REFRESH_TOKEN", "invalid-user-token", false},
        {"USER_DISABLED", "user-disabled", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refusal);
        ManualClock clock(QDateTime::currentDateTimeUtc());
        Clock::setInstance(&clock);
        test::LoopbackCloud server;
        server.refuse(QStringLiteral("token"), QString::fromLatin1(c.refusal));
        auto transport = std::make_shared<platform::NetworkHttpTransport>();
        auto keyring = std::make_shared<platform::MemoryKeyring>();
        platform::RestCloudCore core(transport, keyring);
        const auto app = test::loopbackApp(core, server);
        auto client = std::dynamic_pointer_cast<platform::RestAuthClient>(app->auth);
        await(keyring->write(client->keyringKey(),
                             QStringLiteral(R"({"refreshToken":"r","uid":"u1","isAnonymous":true})")));

        platform::MemoryPreferenceStore prefs;
        ProfileService profiles(prefs);
        AuthService auth;
        await(auth.initialize(app));
        ASSERT_TRUE(auth.currentUser());
        FirestoreSyncService sync(profiles);
        await(sync.initialize(app->firestore, app->auth));
        // The administrator check, the version check and more read the store at start.
        std::vector<std::shared_ptr<std::optional<QString>>> callers;
        for (int i = 0; i < 4; ++i) {
            callers.push_back(std::make_shared<std::optional<QString>>());
            readConfig(app->firestore, callers.back());
        }
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (const auto& code : callers)
                    if (!code->has_value()) return false;
                return true;
            },
            30000));
        QTest::qWait(300);
        EXPECT_EQ(server.count(QStringLiteral("token")), 1);
        for (const auto& code : callers) EXPECT_EQ(**code, QString::fromLatin1(c.code));
        EXPECT_FALSE(auth.currentUser());

        clock.advance(AuthService::turnedOffRetry);
        QTest::qWait(300);
        EXPECT_EQ(server.count(QStringLiteral("token")), c.triedAgain ? 2 : 1);
        sync.dispose();
        Clock::setInstance(nullptr);
    }
}

}  // namespace
