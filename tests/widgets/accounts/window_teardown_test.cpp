// The window closes while My page waits for the server to delete the account: the program ends
// quietly, and nothing that waited on the deletion acts on an ending it did not get an answer for.
// A local sanitizer build of the widget tests shows any resumption into a window being torn down.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "platform/keyring.h"
#include "platform/network_http_transport.h"
#include "platform/rest_cloud_core.h"
#include "services/auth_service.h"
#include "services/usage_ping.h"
#include "support/large_profile.h"
#include "support/loopback_cloud.h"
#include "support/returning_user_app.h"
#include "support/widget_support.h"

using namespace velorin;

namespace {

// Usage counts go nowhere.
class NoUsageTransport : public platform::HttpTransport {
public:
    QCoro::Task<platform::HttpResponse> send(platform::HttpRequest, std::chrono::milliseconds) override {
        throw platform::CloudError(QStringLiteral("network"), "offline");
        co_return platform::HttpResponse{};
    }
};

QStringList& logged() {
    static QStringList lines;
    return lines;
}

class WindowTeardown : public test::ReturningUserApp {
protected:
    void SetUp() override {
        ReturningUserApp::SetUp();
        auto core = std::make_shared<platform::RestCloudCore>(transport, std::make_shared<platform::MemoryKeyring>());
        registry->registerPlugin(platform::PluginKind::CloudCore, core);
        test::loopbackApp(*core, server);
        UsagePing::instance().setTransport(std::make_shared<NoUsageTransport>());
    }
    void TearDown() override {
        ReturningUserApp::TearDown();
        UsagePing::instance().setTransport(nullptr);
        UsagePing::instance().setEndpoint(UsageEndpoint{});
    }

    test::LoopbackCloud server;
    std::shared_ptr<platform::NetworkHttpTransport> transport = std::make_shared<platform::NetworkHttpTransport>();
};

TEST_F(WindowTeardown, ClosingTheWindowWhileMyPageDeletesTheAccountEndsQuietly) {
    // The documents go; the sign-in service never answers the deletion of the account itself.
    server.hold(QStringLiteral("accounts:delete"));
    test::writeLargeProfile(*prefs, 1);
    app = new VelorinApp(true);
    app->resize(1280, 800);
    app->show();
    ASSERT_TRUE(test::waitUntil([&] { return app->screenKind() == VelorinApp::ScreenKind::home; }, 10000));
    ASSERT_TRUE(test::waitUntil([&] { return app->auth().currentUser().has_value(); }, 10000));
    ASSERT_TRUE(test::tap(app, QStringLiteral("nav-myPage")));
    ASSERT_TRUE(test::waitForKey(app, QStringLiteral("delete-account"), 10000));
    ASSERT_TRUE(test::tap(app, QStringLiteral("delete-account")));
    ASSERT_TRUE(test::tap(app, QStringLiteral("confirm-delete-account")));
    ASSERT_TRUE(test::waitUntil([&] { return server.heldCalls().contains(QStringLiteral("accounts:delete")); }, 10000));

    logged().clear();
    auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { logged() << m; });
    // The window closes.
    delete app;
    app = nullptr;
    QTest::qWait(200);
    qInstallMessageHandler(previous);
    // A deletion that ended with its window is no failure to tell anyone about.
    EXPECT_TRUE(logged().filter(QStringLiteral("deletion failed")).isEmpty()) << logged().join('\n').toStdString();
    EXPECT_TRUE(logged().filter(QStringLiteral("operation failed")).isEmpty()) << logged().join('\n').toStdString();
}

}  // namespace
