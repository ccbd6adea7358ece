// A large first push against an emulator that stops answering for a while, through a link that
// drops connections in the middle of commits, and through one whose commits take longer than the
// status's patience: the copy finishes without a restart, a later change is pushed, and a second
// installation then pulls every item. Real clock; waits are generous, since a loaded machine only
// makes all of this slower.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QElapsedTimer>
#include <csignal>
#include <deque>
#include <iostream>
#include <memory>

#include "cloud/emulator_support.h"
#include "platform/keyring.h"
#include "platform/memory_preference_store.h"
#include "platform/network_http_transport.h"
#include "platform/rest_auth_client.h"
#include "platform/rest_cloud_core.h"
#include "platform/rest_document_store.h"
#include "services/firestore_sync_service.h"
#include "services/profile_service.h"
#include "support/large_profile.h"
#include "support/test_support.h"

using namespace velorin;
using namespace std::chrono_literals;
using test::await;

namespace {

constexpr int kItems = 10000;
const QString kEmail = QStringLiteral("frozen@example.com");
const QString kPassword = QStringLiteral("secret-1");

// The emulator's document store, counting the commits that reach it.
class CountingStore : public platform::DocumentStore {
public:
    explicit CountingStore(std::shared_ptr<platform::DocumentStore> store) : _store(std::move(store)) {}
    int commits = 0;
    int writes = 0;

    QCoro::Task<std::optional<platform::Document>> get(QString path) override { return _store->get(std::move(path)); }
    QCoro::Task<QList<platform::Document>> list(QString path) override { return _store->list(std::move(path)); }
    QCoro::Task<void> commit(QList<platform::Write> batch) override {
        ++commits;
        writes += static_cast<int>(batch.size());
        return _store->commit(std::move(batch));
    }

private:
    std::shared_ptr<platform::DocumentStore> _store;
};

// One installation with its own preferences, profile and clients. `storeHost` sends its document
// requests elsewhere than the emulator (a proxy).
struct Installation {
    explicit Installation(const QString& storeHost = test::storeEmulatorHost(),
                          std::chrono::milliseconds transportLimit = platform::FirestoreEndpoint().timeout) {
        core = std::make_shared<platform::RestCloudCore>(std::make_shared<platform::NetworkHttpTransport>(),
                                                         std::make_shared<platform::MemoryKeyring>());
        platform::CloudOptions options;
        options.apiKey = QStringLiteral("fake-api-key");
        options.projectId = test::emulatorProject;
        app = core->initializeApp(QStringLiteral("[DEFAULT]"), options);
        auto client = std::dynamic_pointer_cast<platform::RestAuthClient>(app->auth);
        std::weak_ptr<platform::RestAuthClient> weak = client;
        auto endpoint = platform::FirestoreEndpoint::emulator(storeHost, test::emulatorProject);
        endpoint.timeout = transportLimit;
        auto inner = std::make_shared<platform::RestDocumentStore>(
            endpoint, std::make_shared<platform::NetworkHttpTransport>(),
            [weak](bool force) -> QCoro::Task<std::optional<QString>> {
                auto c = weak.lock();
                if (!c || !c->currentUser()) co_return std::nullopt;
                co_return std::optional<QString>(co_await c->idToken(force));
            });
        store = std::make_shared<CountingStore>(inner);
        const UserProfile profile = await(profiles.createProfile("Reader"));
        await(profiles.selectProfile(profile.id()));
        sync.setDigestStore(&prefs);
        QObject::connect(&sync, &Observable::changed, [this] {
            if (sync.state().status == SyncStatus::offline) sawWaiting = true;
        });
    }

    // Starts the service (which queues the first restore) and waits for that restore.
    SyncResult startAndRestore() {
        await(sync.initialize(store, app->auth));
        return await(sync.restoreForActiveProfile(false));
    }

    // Waits until a push has ended well after `commitsBefore` commits: the state says so and
    // nothing runs.
    bool waitForSynced(int commitsBefore, std::chrono::milliseconds limit) {
        return QTest::qWaitFor(
            [&] {
                return store->commits > commitsBefore && sync.state().status == SyncStatus::idle &&
                       sync.state().message == QStringLiteral("Synced successfully");
            },
            static_cast<int>(limit.count()));
    }

    std::shared_ptr<platform::RestCloudCore> core;
    std::shared_ptr<platform::CloudApp> app;
    std::shared_ptr<CountingStore> store;
    platform::MemoryPreferenceStore prefs;
    ProfileService profiles{prefs};
    FirestoreSyncService sync{profiles};
    bool sawWaiting = false;
};

// Each item of a collection in its stored form, by id.
template <typename T>
QHash<QString, std::string> byId(const QList<T>& items) {
    QHash<QString, std::string> result;
    for (const T& item : items) {
        auto json = item.toJson();
        // A note without linked verses reads back from the cloud with an empty list of them.
        if (json.contains("linkedVerses") && json["linkedVerses"].is_null()) json["linkedVerses"] = decltype(json)::array();
        result.insert(item.id(), json.dump());
    }
    return result;
}

template <typename T>
void expectSame(const char* what, const QList<T>& pulled, const QList<T>& pushed) {
    SCOPED_TRACE(what);
    EXPECT_EQ(pulled.size(), pushed.size());
    const auto got = byId(pulled);
    const auto want = byId(pushed);
    int differing = 0;
    for (auto it = want.cbegin(); it != want.cend(); ++it) {
        if (got.value(it.key()) == it.value()) continue;
        // The first few in full; then only how many.
        if (differing++ < 2) ADD_FAILURE() << "pulled " << got.value(it.key()) << "\npushed " << it.value();
    }
    EXPECT_EQ(differing, 0);
}

void expectSameItems(const ProfileData& pulled, const ProfileData& pushed) {
    expectSame("bookmarks", pulled.bookmarks(), pushed.bookmarks());
    expectSame("underlines", pulled.underlines(), pushed.underlines());
    expectSame("notes", pulled.notes(), pushed.notes());
    expectSame("reading marks", pulled.readingMarks(), pushed.readingMarks());
    EXPECT_EQ(pulled.deletedItems().size(), pushed.deletedItems().size());
}

// Stops a process; it goes on when thawed, at the latest when this goes.
class Freeze {
public:
    explicit Freeze(pid_t pid) : _pid(pid) { ::kill(_pid, SIGSTOP); }
    Freeze(const Freeze&) = delete;
    Freeze& operator=(const Freeze&) = delete;
    ~Freeze() { thaw(); }
    void thaw() {
        if (_pid > 0) ::kill(_pid, SIGCONT);
        _pid = 0;
    }
    bool frozen() const { return _pid > 0; }

private:
    pid_t _pid;
};

// Passes bytes between the client and the emulator; a request to commit and what follows it on
// its connection go on only `delay` later (so each commit takes longer than the status waits),
// every request with `delayEveryRequest`. While `cutCommits` is above 0, a commit reaches the
// server but its connection is dropped as the answer comes back, once per count. With
// `resetEvery` above 0, every such connection is reset as it opens.
class DelayProxy {
public:
    DelayProxy(quint16 upstreamPort, std::chrono::milliseconds delay) : _upstreamPort(upstreamPort), _delay(delay) {
        QObject::connect(&_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* client = _server.nextPendingConnection()) _open(client);
        });
        _server.listen(QHostAddress::LocalHost);
        QObject::connect(&_tick, &QTimer::timeout, [this] { _flush(); });
        _tick.start(20);
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(_server.serverPort()); }
    int delayedCommits = 0;
    int commits = 0;
    int cutCommits = 0;
    int cut = 0;
    bool delayEveryRequest = false;
    int resetEvery = 0;

private:
    struct Link {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> upstream;
        std::deque<std::pair<qint64, QByteArray>> pending;  // release time, bytes
        qint64 releaseAt = 0;
        bool cutAtAnswer = false;
    };
    void _open(QTcpSocket* client) {
        if (resetEvery > 0 && ++_opened % resetEvery == 0) {
            client->abort();
            client->deleteLater();
            return;
        }
        auto link = std::make_shared<Link>();
        link->client = client;
        link->upstream = new QTcpSocket(client);
        link->upstream->connectToHost(QHostAddress::LocalHost, _upstreamPort);
        _links.push_back(link);
        QObject::connect(client, &QTcpSocket::readyRead, client, [this, link] {
            const QByteArray bytes = link->client->readAll();
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            qint64 at = std::max(now, link->releaseAt);
            if (delayEveryRequest && _delay.count() > 0 && (bytes.startsWith("GET ") || bytes.startsWith("POST ")))
                at = std::max(at, now + static_cast<qint64>(_delay.count()));
            if (bytes.startsWith("POST ") && bytes.left(bytes.indexOf('\n')).contains(":commit")) {
                ++commits;
                if (_delay.count() > 0) {
                    at = std::max(at, now + static_cast<qint64>(_delay.count()));
                    ++delayedCommits;
                }
                if (cutCommits > 0) {
                    --cutCommits;
                    link->cutAtAnswer = true;
                }
            }
            link->releaseAt = at;
            link->pending.emplace_back(at, bytes);
        });
        QObject::connect(link->upstream, &QTcpSocket::readyRead, client, [this, link] {
            const QByteArray answer = link->upstream->readAll();
            if (link->cutAtAnswer) {
                // The server has committed; its answer is lost with the connection.
                link->cutAtAnswer = false;
                ++cut;
                link->pending.clear();
                link->upstream->abort();
                if (link->client) link->client->abort();
                return;
            }
            if (link->client) link->client->write(answer);
        });
        QObject::connect(link->upstream, &QTcpSocket::disconnected, client, [link] {
            if (link->client) link->client->disconnectFromHost();
        });
        QObject::connect(client, &QTcpSocket::disconnected, client, [link] { link->pending.clear(); });
    }
    void _flush() {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (const auto& link : _links) {
            if (!link->client || !link->upstream || link->upstream->state() != QAbstractSocket::ConnectedState)
                continue;
            while (!link->pending.empty() && link->pending.front().first <= now) {
                link->upstream->write(link->pending.front().second);
                link->pending.pop_front();
            }
        }
    }

    QTcpServer _server;
    QTimer _tick;
    quint16 _upstreamPort;
    std::chrono::milliseconds _delay;
    std::vector<std::shared_ptr<Link>> _links;
    int _opened = 0;
};

class SyncFaultTest : public ::testing::Test {
public:
    SyncFaultTest() {
        qputenv("FIREBASE_AUTH_EMULATOR_HOST", test::authEmulatorHost().toUtf8());
        qputenv("FIRESTORE_EMULATOR_HOST", test::storeEmulatorHost().toUtf8());
        test::resetEmulators();
    }

    // The second installation signs in to the same account and pulls everything the first pushed.
    void expectASecondInstallationPullsEverything(const ProfileData& pushed) {
        Installation second;
        await(second.app->auth->signInWithEmail(kEmail, kPassword));
        EXPECT_EQ(second.startAndRestore(), SyncResult::ok());
        expectSameItems(*second.profiles.profileData(), pushed);
        // Nothing differed: only the account document and the settings were written.
        EXPECT_LE(second.store->writes, 2);
    }
};

// The first push of a large profile, stopped a few commits in by `outage` (which returns when the
// fault is over): every item reaches the cloud without a restart, a later change is pushed too,
// and a second installation pulls all of it. Returns the seconds from the end of the fault to the
// end of the copy.
template <typename Outage>
double firstPushThrough(Installation& first, SyncFaultTest& fixture, Outage outage) {
    await(first.app->auth->createUserWithEmail(kEmail, kPassword));
    await(first.profiles.applyMergedData(test::makeLargeProfile(kItems)));
    await(first.sync.initialize(first.store, first.app->auth));
    // A few commits in, the fault starts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.store->commits >= 6; }, 600000));
    outage();
    QElapsedTimer afterFault;
    afterFault.start();
    // Failed pushes are tried again by the service itself; nothing here starts one.
    EXPECT_TRUE(first.waitForSynced(0, 20min)) << "the copy never finished: " << first.sync.state().message.value_or(QString()).toStdString();
    const double seconds = afterFault.elapsed() / 1000.0;

    // A change made afterwards goes with the next push.
    const int commits = first.store->commits;
    await(first.profiles.addBookmark(VerseReference("rev", 22, "21")));
    EXPECT_TRUE(first.waitForSynced(commits, 5min)) << "the change after the fault was not pushed";
    fixture.expectASecondInstallationPullsEverything(*first.profiles.profileData());
    return seconds;
}

// Freezes the store emulator for `freeze` during the first push. `transportLimit` is the
// transport's time limit: a short one makes a shorter freeze outlast every retry of a request, as
// a long freeze does with the usual limit.
void firstPushThroughAFreeze(SyncFaultTest& fixture, std::chrono::seconds freeze,
                             std::chrono::milliseconds transportLimit = platform::FirestoreEndpoint().timeout) {
    const test::EmulatorProcess emulator = test::stoppableStoreEmulator();
    if (!emulator.pid) GTEST_SKIP() << "cannot freeze the store: " << emulator.whyNot.toStdString();
    Installation first(test::storeEmulatorHost(), transportLimit);
    const double seconds = firstPushThrough(first, fixture, [&] {
        Freeze frozen(emulator.pid);
        QTest::qWait(static_cast<int>(std::chrono::milliseconds(freeze).count()));
    });
    EXPECT_TRUE(first.sawWaiting) << "the status said nothing while the server was stopped";
    std::cout << "[ figures  ] frozen " << freeze.count() << " s: copy complete " << seconds << " s after the thaw"
              << std::endl;
}

TEST_F(SyncFaultTest, AFirstPushOutlastsAServerFrozenFor25Seconds) { firstPushThroughAFreeze(*this, 25s); }

TEST_F(SyncFaultTest, AFirstPushOutlastsAServerFrozenFor120Seconds) { firstPushThroughAFreeze(*this, 120s); }

// With a 2-second limit, a minute outlasts every retry of the push's requests, as a freeze of five
// minutes and more does with the usual limit: the push fails, and the service runs it again.
TEST_F(SyncFaultTest, AFirstPushOutlastsAServerFrozenPastEveryRetry) { firstPushThroughAFreeze(*this, 60s, 2s); }

TEST_F(SyncFaultTest, ConnectionsDroppedMidCommitStillCompleteTheCopy) {
    const quint16 port = static_cast<quint16>(test::storeEmulatorHost().section(QLatin1Char(':'), -1).toUInt());
    DelayProxy proxy(port, 0ms);
    Installation first(proxy.host());
    const double seconds = firstPushThrough(first, *this, [&] {
        // The next three commits are made on the server, but their answers never come.
        proxy.cutCommits = 3;
        ASSERT_TRUE(QTest::qWaitFor([&] { return proxy.cut == 3; }, 600000));
    });
    std::cout << "[ figures  ] three commits cut: copy complete " << seconds << " s after the last cut" << std::endl;
}

TEST_F(SyncFaultTest, CommitsSlowerThanTheStatusWaitsStillFinishThePush) {
    const quint16 port = static_cast<quint16>(test::storeEmulatorHost().section(QLatin1Char(':'), -1).toUInt());
    DelayProxy proxy(port, 9s);
    Installation first(proxy.host());
    await(first.app->auth->createUserWithEmail(kEmail, kPassword));
    await(first.profiles.applyMergedData(test::makeLargeProfile(kItems)));
    const ProfileData pushed = *first.profiles.profileData();

    EXPECT_EQ(first.startAndRestore(), SyncResult::ok());
    EXPECT_EQ(first.sync.state().message, QStringLiteral("Synced successfully"));
    EXPECT_TRUE(first.sawWaiting) << "the status said nothing while commits took 9 seconds";
    EXPECT_GT(proxy.delayedCommits, 2);
    expectASecondInstallationPullsEverything(pushed);
}

// The link as the dialog makes it: the click signs in, then links the profile. Its answer comes
// within the one status wait of the click, and what it says is what stands a while later: a link
// that answers linked keeps the profile linked and its data reaches the account; one that fails
// leaves the profile unlinked and none of its data in the account.
class LinkFaultTest : public SyncFaultTest {
public:
    // `atClick` runs just before the click; `afterAnswer` once the answer is in.
    LinkResult clickAndLink(Installation& device, const char* what, const std::function<void()>& atClick = {},
                            const std::function<void()>& afterAnswer = {}) {
        await(device.profiles.applyMergedData(test::makeLargeProfile(kLinkItems)));
        await(device.sync.initialize(device.store, device.app->auth));
        if (atClick) atClick();
        QElapsedTimer click;
        click.start();
        await(device.app->auth->createUserWithEmail(kEmail, kPassword));
        const LinkResult result = await(device.sync.linkLocalProfile());
        const double seconds = click.elapsed() / 1000.0;
        std::cout << "[ figures  ] " << what << ": answer " << seconds << " s after the click ("
                  << (result.success ? (result.copyContinues ? "linked, copying" : "linked") : "failed") << ")"
                  << std::endl;
        EXPECT_LT(seconds, 8.0 + kAnswerSlack);
        if (afterAnswer) afterAnswer();
        return result;
    }

    // What stands once the copy had its time: the profile is linked and all of its data is in
    // the account, as the answer said.
    void expectTheLinkHolds(Installation& device) {
        const ProfileData pushed = *device.profiles.profileData();
        EXPECT_TRUE(device.waitForSynced(0, 3min)) << device.sync.state().message.value_or(QString()).toStdString();
        EXPECT_EQ(device.profiles.activeProfile()->linkedAccountId(), device.app->auth->currentUser()->uid);
        expectASecondInstallationPullsEverything(pushed);
    }

    static constexpr int kLinkItems = 2000;
    // What a loaded machine adds to the wait itself.
    static constexpr double kAnswerSlack = 1.5;
};

TEST_F(LinkFaultTest, ALinkThroughAStoreThatTakes3SecondsARequestAnswersWithinTheWait) {
    const quint16 port = static_cast<quint16>(test::storeEmulatorHost().section(QLatin1Char(':'), -1).toUInt());
    DelayProxy proxy(port, 3s);
    proxy.delayEveryRequest = true;
    Installation device(proxy.host());
    const LinkResult result = clickAndLink(device, "3 s a request");
    EXPECT_TRUE(result.success);
    expectTheLinkHolds(device);
}

TEST_F(LinkFaultTest, ALinkToAFrozenStoreAnswersWithinTheWaitAndCopiesAfterTheThaw) {
    const test::EmulatorProcess emulator = test::stoppableStoreEmulator();
    if (!emulator.pid) GTEST_SKIP() << "cannot freeze the store: " << emulator.whyNot.toStdString();
    Installation device;
    std::optional<Freeze> frozen;
    const LinkResult result = clickAndLink(
        device, "frozen store", [&] { frozen.emplace(emulator.pid); },
        [&] {
            QTest::qWait(4000);
            frozen.reset();
        });
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(result.copyContinues);
    expectTheLinkHolds(device);
}

TEST_F(LinkFaultTest, ALinkThatResetsEveryThirdConnectionEndsItsWaitWithTheCopy) {
    const quint16 port = static_cast<quint16>(test::storeEmulatorHost().section(QLatin1Char(':'), -1).toUInt());
    DelayProxy proxy(port, 0ms);
    proxy.resetEvery = 3;
    Installation device(proxy.host());
    const LinkResult result = clickAndLink(device, "every third connection reset");
    EXPECT_TRUE(result.success);
    expectTheLinkHolds(device);
}

}  // namespace
