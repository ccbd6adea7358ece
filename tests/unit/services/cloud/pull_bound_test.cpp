// A pull holds at most one bound across its collections: a store whose listing never ends is
// refused within it, over a real socket, and a real profile of 10,000 items of each kind with
// notes at the store's 1 MiB limit still pulls.
#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <iostream>
#include <unistd.h>

#include "platform/memory_preference_store.h"
#include "platform/network_http_transport.h"
#include "platform/reply_json.h"
#include "platform/rest_document_store.h"
#include "services/cloud/cloud_documents.h"
#include "services/firestore_sync_service.h"
#include "services/profile_service.h"
#include "support/local_http_server.h"
#include "support/test_support.h"
#include "unit/services/cloud/fake_cloud.h"

using namespace velorin;
using namespace std::chrono_literals;
using test::await;
using test::LocalAnswer;
using test::LocalHttpServer;
using test::SyncFakeAuth;

namespace {

DateTime at(int hour) { return DateTime::local(2024, 3, 1, hour); }

qint64 residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    return statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// The highest resident size seen while it lives, sampled as the event loop runs.
class PeakMemory {
public:
    PeakMemory() : _start(residentBytes()), _peak(_start) {
        QObject::connect(&_timer, &QTimer::timeout, [this] { _peak = std::max(_peak, residentBytes()); });
        _timer.start(2);
    }
    qint64 growth() const { return std::max(_peak, residentBytes()) - _start; }

private:
    QTimer _timer;
    qint64 _start;
    qint64 _peak;
};

QByteArray documentJson(const QString& path, const platform::Fields& fields) {
    return "{\"name\":\"projects/p/databases/(default)/documents/" + path.toUtf8() + "\",\"fields\":" +
           QByteArray::fromStdString(fields.dump()) + ",\"updateTime\":\"2024-03-01T01:00:00.000000Z\"}";
}

class PullBoundTest : public ::testing::Test {
protected:
    PullBoundTest() { Clock::setInstance(&clock); }
    ~PullBoundTest() override {
        sync.dispose();
        Clock::setInstance(nullptr);
    }
    void start(const QString& host) {
        const UserProfile anna = await(profiles.createProfile("Anna"));
        await(profiles.selectProfile(anna.id()));
        auth->user = SyncFakeAuth::userOf("u1", QStringLiteral("anna@velorin.test"));
        store = std::make_shared<platform::RestDocumentStore>(platform::FirestoreEndpoint::emulator(host, "p"),
                                                              std::make_shared<platform::NetworkHttpTransport>(),
                                                              nullptr);
    }

    ManualClock clock{QDateTime(QDate(2024, 3, 5), QTime(9, 0), QTimeZone::utc())};
    platform::MemoryPreferenceStore prefs;
    ProfileService profiles{prefs};
    std::shared_ptr<platform::DocumentStore> store;
    std::shared_ptr<SyncFakeAuth> auth = std::make_shared<SyncFakeAuth>();
    FirestoreSyncService sync{profiles};
};

TEST_F(PullBoundTest, ListingsWithoutEndAreRefusedWithinTheBoundAndUndoALink) {
    // Every page: 300 documents and a fresh token. Commits are taken; the account document is
    // not there yet.
    QByteArray documents;
    for (int i = 0; i < 300; ++i) {
        if (i > 0) documents += ',';
        const Bookmark bookmark(VerseReference("gen", 1, "1"), QString(1000, QLatin1Char('n')),
                                QStringLiteral("b%1").arg(i), at(1));
        documents += documentJson(QStringLiteral("users/u1/bookmarks/b%1").arg(i), cloud::bookmarkFields(bookmark));
    }
    const QByteArray page = "{\"documents\":[" + documents + "],\"nextPageToken\":\"t";
    int pages = 0;
    LocalHttpServer server([&](const QByteArray& method, const QByteArray& target) -> LocalAnswer {
        if (method == "POST") return {200, "{}"};
        if (!target.contains("pageSize=")) return {404, "{}"};
        ++pages;
        return {200, page + QByteArray::number(pages) + "\"}"};
    });
    start(server.host());
    // A bound that a few pages pass: the pull's own takes hundreds of pages a round, minutes
    // in the sanitizer build, and is counted the same way.
    constexpr qint64 kHeldBound = 8 * 1024 * 1024;
    sync.setPullBounds(kHeldBound, cloud::CloudPull::maxPages);

    PeakMemory memory;
    await(sync.initialize(store, auth));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sync.state().status == SyncStatus::error; }, 120000));
    const qint64 growth = memory.growth();
    std::cout << "[ figures  ] endless listing: " << pages << " pages, peak RSS growth " << growth / (1024 * 1024)
              << " MiB, bound " << kHeldBound / (1024 * 1024) << " MiB" << std::endl;
    EXPECT_EQ(sync.state().message, cloud::CopyTooLarge::text);
    // What the pull held, and what reading and parsing one page at a time adds. The address
    // sanitizer keeps freed memory aside and pads every block, so the figure means nothing there.
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(growth, kHeldBound + 48 * 1024 * 1024);
#endif
    // Refused at the first page past the bound, and each other list at the page it had on the way:
    // a page holds at least what its documents take once read.
    const auto pageJson = nlohmann::ordered_json::parse(page + "0\"}");
    qint64 pageHeld = 0;
    for (const auto& document : pageJson["documents"]) pageHeld += platform::heldBytes(document);
    EXPECT_LE(pages, kHeldBound / pageHeld + 6);

    // Neither a pause for the network nor a local change reads it again inside the period.
    const int requests = server.requests();
    await(profiles.addBookmark(VerseReference("exo", 1, "1")));
    clock.advance(FirestoreSyncService::restorePeriod - 1s);
    QTest::qWait(300);
    EXPECT_EQ(server.requests(), requests);
    // The periodic pull tries again.
    clock.advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests() > requests; }, 120000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sync.state().status == SyncStatus::error; }, 120000));

    // A link that meets such a store does not take.
    const LinkResult link = await(sync.linkLocalProfile());
    EXPECT_FALSE(link.success);
    EXPECT_EQ(link.message, cloud::CopyTooLarge::text);
    EXPECT_EQ(profiles.activeProfile()->linkedAccountId(), std::nullopt);
}

TEST_F(PullBoundTest, AProfileOf10000ItemsOfEachKindWithLargeNotesStillPulls) {
    constexpr int kItems = 10000;
    constexpr int kLargeNotes = 8;
    QHash<QString, QList<QByteArray>> collections;
    const auto add = [&](const QString& name, const QString& id, const platform::Fields& fields) {
        collections[name].append(documentJson(QStringLiteral("users/u1/%1/%2").arg(name, id), fields));
    };
    for (int i = 0; i < kItems; ++i) {
        const QString n = QString::number(i);
        const VerseReference verse("gen", 1 + i % 50, QString::number(1 + i % 30));
        add("bookmarks", "b" + n, cloud::bookmarkFields(Bookmark(verse, QStringLiteral("A note"), "b" + n, at(1))));
        add("underlines", "u" + n, cloud::underlineFields(Underline(verse, HighlightColor::green, "u" + n, at(1))));
        add("memos", "m" + n, cloud::memoFields(VerseMemo("m" + n, verse, QString(200, QLatin1Char('m')), at(1), at(2))));
        const QString content = i < kLargeNotes ? QString(1000 * 1000, QLatin1Char('c')) : QString(400, QLatin1Char('c'));
        add("notes", "n" + n,
            cloud::noteFields(Note("Title " + n, content, {.id = "n" + n, .linkedVerses = QList<VerseReference>{verse}, .createdAt = at(1)})));
        add("deletions", "notes_gone" + n, cloud::deletionFields(DeletionRecord("notes", "gone" + n, at(3))));
        add("readingMarks", "gen:" + n, cloud::readingMarkFields(ReadingMark("gen", 1 + i, true, at(1))));
    }
    LocalHttpServer server([&](const QByteArray&, const QByteArray& target) -> LocalAnswer {
        const QUrl url(QString::fromUtf8(target));
        const QString name = url.path().section(QLatin1Char('/'), -1);
        const QUrlQuery query(url);
        const qsizetype from = query.queryItemValue(QStringLiteral("pageToken")).toLongLong();
        const qsizetype size = query.queryItemValue(QStringLiteral("pageSize")).toLongLong();
        const QList<QByteArray>& all = collections[name];
        QByteArray body = "{\"documents\":[" + all.mid(from, size).join(',') + "]";
        if (from + size < all.size()) body += ",\"nextPageToken\":\"" + QByteArray::number(from + size) + "\"";
        return {200, body + "}"};
    });
    start(server.host());
    // Only the pull: started without a user, so that nothing is queued by itself.
    const auto user = auth->user;
    auth->user.reset();
    await(sync.initialize(store, auth));
    auth->user = user;
    const SyncResult pulled = await(sync.pullFromCloud());
    ASSERT_TRUE(pulled.success) << pulled.message.value_or(QString()).toStdString();
    const auto& data = profiles.profileData();
    EXPECT_EQ(data->bookmarks().size(), kItems);
    EXPECT_EQ(data->underlines().size(), kItems);
    EXPECT_EQ(data->memos().size(), kItems);
    // The memos come as notes too (the profile store turns memos into notes).
    QSet<QString> noteIds;
    for (const Note& note : data->notes()) noteIds.insert(note.id());
    int pulledNotes = 0;
    for (int i = 0; i < kItems; ++i) pulledNotes += noteIds.contains(QStringLiteral("n%1").arg(i)) ? 1 : 0;
    EXPECT_EQ(pulledNotes, kItems);
    EXPECT_EQ(data->readingMarks().size(), kItems);
    EXPECT_EQ(data->deletedItems().size(), kItems);
}

}  // namespace
