#include <gtest/gtest.h>

#include <QTest>

#include "platform/memory_preference_store.h"
#include "services/firestore_sync_service.h"
#include "services/profile_service.h"
#include "support/test_support.h"
#include "unit/models/record_printers.h"
#include "services/cloud/cloud_documents.h"
#include "unit/services/cloud/fake_cloud.h"
#include "unit/services/cloud/log_capture.h"

using namespace velorin;
using namespace std::chrono_literals;
using test::await;
using test::SyncFakeAuth;
using test::SyncFakeStore;

namespace {

DateTime at(int hour) { return DateTime::local(2024, 3, 1, hour); }
Bookmark bookmark(int verse, const QString& id) {
    return Bookmark(VerseReference("gen", 1, QString::number(verse)), std::nullopt, id, at(1));
}

class SyncServiceTest : public ::testing::Test {
protected:
    SyncServiceTest() {
        Clock::setInstance(&clock);
        // Retries keep their count but not their pauses.
        sync.setRetryPolicy({.attempts = 3, .firstPause = 1ms, .longestPause = 2ms});
    }
    ~SyncServiceTest() override {
        sync.dispose();
        Clock::setInstance(nullptr);
    }

    // An active profile "Anna" holding `data`, and the service started for user "u1".
    void start(std::optional<ProfileData> data = std::nullopt, bool signedIn = true) {
        const UserProfile anna = await(profiles.createProfile("Anna"));
        await(profiles.selectProfile(anna.id()));
        if (data) await(profiles.applyMergedData(*data));
        if (signedIn) auth->user = SyncFakeAuth::userOf("u1");
        await(sync.initialize(store, auth));
    }
    QString doc(const QString& rest) const { return QStringLiteral("users/u1/") + rest; }
    // Large pushes yield to the event loop between slices of work.
    static void settle(FirestoreSyncService& service) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.state().status != SyncStatus::syncing; }, 20000));
    }
    // A push that starts on a timer may yield before it reports itself as syncing (slow builds):
    // wait for its commits first, then for the end.
    void settleAfterCommits(FirestoreSyncService& service, qsizetype from, qsizetype count) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return store->commitSizes.size() >= from + count; }, 20000));
        settle(service);
    }
    // Writes of the commits after the first `from`.
    QList<int> commitsSince(qsizetype from) const { return store->commitSizes.mid(from); }
    // Each push reads the account document once.
    int pushes() const { return store->getCalls; }

    ManualClock clock{QDateTime(QDate(2024, 3, 5), QTime(9, 0), QTimeZone::utc())};
    platform::MemoryPreferenceStore prefs;
    ProfileService profiles{prefs};
    std::shared_ptr<SyncFakeStore> store = std::make_shared<SyncFakeStore>();
    std::shared_ptr<SyncFakeAuth> auth = std::make_shared<SyncFakeAuth>();
    FirestoreSyncService sync{profiles};
};

TEST_F(SyncServiceTest, FirstStartPullsThenPushesTheWholeLayout) {
    // The cloud holds a note with photos from an earlier write and a note this profile deleted.
    const Note withPhotos(
        "Old", "",
        Note::Options{
            .id = "n1", .photos = {NotePhoto("p", 0, 0, 1, 1, "eA==")}, .createdAt = at(1), .updatedAt = at(1)});
    store->documents.insert(doc("notes/n1"), cloud::noteFields(withPhotos));
    store->documents.insert(doc("notes/n2"),
                            cloud::noteFields(Note("Gone", "", {.id = "n2", .createdAt = at(1), .updatedAt = at(1)})));
    const Note edited("New", "", Note::Options{.id = "n1", .createdAt = at(1), .updatedAt = at(2)});
    start(ProfileData({bookmark(1, "b1")}, {}, {}, {edited}, {DeletionRecord("notes", "n2", at(3))},
                      {ReadingMark("gen", 1, true, at(1))}, ReadingPosition("gen", 1, std::nullopt, 12.0, at(1)), 20));

    EXPECT_EQ(sync.state().status, SyncStatus::idle);
    EXPECT_EQ(sync.state().message, "Synced successfully");
    const auto account = store->plain("users/u1");
    EXPECT_EQ(account["displayName"], "Anna");
    EXPECT_TRUE(account["email"].is_null());
    EXPECT_EQ(account["platform"], "macos");
    EXPECT_TRUE(account.contains("createdAt") && account.contains("updatedAt"));

    EXPECT_TRUE(store->plain(doc("bookmarks/b1")).contains("syncedAt"));
    EXPECT_FALSE(store->plain(doc("readingMarks/gen:1")).contains("syncedAt"));
    EXPECT_EQ(store->plain(doc("notes/n1"))["title"], "New");
    EXPECT_FALSE(store->plain(doc("notes/n1")).contains("photos")) << "stale photos would come back on the next pull";
    EXPECT_TRUE(store->plain(doc("notes/n2")).is_null());
    EXPECT_EQ(store->plain(doc("deletions/notes_n2"))["itemId"], "n2");
    EXPECT_EQ(store->plain(doc("readingPosition/current"))["scrollOffset"], 12.0);
    EXPECT_EQ(store->plain(doc("settings/preferences"))["fontSize"], 20.0);
    EXPECT_EQ(profiles.profileData()->notes(), QList<Note>{edited});

    // Later pushes update the account document and keep its creation time.
    const auto createdAt = account["createdAt"];
    clock.advance(1h);
    await(profiles.addBookmark(VerseReference("exo", 2, "3")));
    clock.advance(2s);
    EXPECT_EQ(store->plain("users/u1")["createdAt"], createdAt);
    EXPECT_NE(store->plain("users/u1")["updatedAt"], account["updatedAt"]);
    EXPECT_EQ(profiles.profileData()->bookmarks().size(), 2);
    EXPECT_TRUE(store->plain(doc("bookmarks/" + profiles.profileData()->bookmarks()[1].id())).is_object());
}

TEST_F(SyncServiceTest, TimersDebounceRestoreAndStopWithoutAUser) {
    start();
    ASSERT_EQ(pushes(), 1);
    ASSERT_EQ(store->listCalls, 6);

    // Two changes a second apart: one push, 2 seconds after the second.
    await(profiles.addBookmark(VerseReference("gen", 1, "1")));
    clock.advance(1s);
    await(profiles.addBookmark(VerseReference("gen", 1, "2")));
    clock.advance(1900ms);
    EXPECT_EQ(pushes(), 1);
    clock.advance(100ms);
    EXPECT_EQ(pushes(), 2);
    EXPECT_EQ(store->listCalls, 6) << "a plain push reads nothing";

    // Every 300 seconds a forced restore pulls and pushes.
    clock.advance(FirestoreSyncService::restorePeriod - 2100ms);
    EXPECT_EQ(store->listCalls, 12);
    EXPECT_EQ(pushes(), 3);

    // Without a user both timers stop; a pending push is dropped.
    await(profiles.addBookmark(VerseReference("gen", 1, "3")));
    auth->signOut();
    clock.advance(FirestoreSyncService::restorePeriod * 2);
    EXPECT_EQ(pushes(), 3);
    EXPECT_EQ(store->listCalls, 12);
    EXPECT_EQ(clock.pendingCount(), 0);

    // A second initialize does nothing.
    await(sync.initialize(std::make_shared<SyncFakeStore>(), auth));
    auth->signIn("u1");
    EXPECT_EQ(pushes(), 4);
}

TEST_F(SyncServiceTest, ALocalChangeAfterAProfileSwitchRestoresFirst) {
    start();
    const UserProfile bat = await(profiles.createProfile("Bat"));
    await(profiles.selectProfile(bat.id()));
    EXPECT_EQ(store->listCalls, 12);
    EXPECT_EQ(pushes(), 2);
    EXPECT_EQ(store->plain("users/u1")["displayName"], "Bat");
}

TEST_F(SyncServiceTest, BatchesHoldAtMost500WritesOfWholeOperationsAndStayUnderTheRequestLimit) {
    const struct {
        int bookmarks;
        int deletions;
        QList<int> commits;  // the account document first
    } cases[] = {
        {499, 0, {1, 500}},  // with the settings document: 500 writes
        {500, 0, {1, 500, 1}},
        {499, 1, {1, 499, 3}},  // a deletion's two writes go in one commit
        {1200, 0, {1, 500, 500, 201}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bookmarks);
        platform::MemoryPreferenceStore prefs;
        ProfileService profiles{prefs};
        auto store = std::make_shared<SyncFakeStore>();
        FirestoreSyncService sync{profiles};
        QList<Bookmark> bookmarks;
        for (int i = 0; i < c.bookmarks; ++i) bookmarks.append(bookmark(i, QString("b%1").arg(i)));
        QList<DeletionRecord> deletions;
        for (int i = 0; i < c.deletions; ++i)
            deletions.append(DeletionRecord("bookmarks", QString("x%1").arg(i), at(2)));
        await(profiles.selectProfile(await(profiles.createProfile("A")).id()));
        await(profiles.applyMergedData(ProfileData(bookmarks, {}, {}, {}, deletions, {}, std::nullopt)));
        auth->user = SyncFakeAuth::userOf("u1");
        await(sync.initialize(store, auth));
        settle(sync);
        EXPECT_EQ(store->commitSizes, c.commits);
        sync.dispose();
    }

    // Large notes: batches close before 9 MiB, and a note too large for one document is left out
    // with one log line while the rest still goes.
    const QString photo(900 * 1000, QLatin1Char('A'));
    QList<Note> notes;
    for (int i = 0; i < 12; ++i)
        notes.append(Note("t", "",
                          {.id = QString("n%1").arg(i),
                           .photos = {NotePhoto("p", 0, 0, 1, 1, photo)},
                           .createdAt = at(1),
                           .updatedAt = at(1)}));
    notes.append(Note("big", "",
                      {.id = "big",
                       .photos = {NotePhoto("p", 0, 0, 1, 1, QString(1100 * 1000, QLatin1Char('B')))},
                       .createdAt = at(1),
                       .updatedAt = at(1)}));
    test::LogCapture log;
    start(ProfileData({}, {}, {}, notes, {}, {}, std::nullopt));
    settle(sync);
    EXPECT_EQ(store->commitSizes, (QList<int>{1, 10, 3}));
    EXPECT_EQ(log.count("too large"), 1);
    EXPECT_TRUE(store->plain(doc("notes/n11")).is_object());
    EXPECT_TRUE(store->plain(doc("notes/big")).is_null());
    EXPECT_EQ(sync.state().message, "Synced successfully");
}

TEST_F(SyncServiceTest, ASlowServerShowsWaitingWhileThePushGoesOnToItsEnd) {
    start();
    store->commitDelay = 1min;
    await(profiles.addBookmark(VerseReference("gen", 1, "1")));
    const QString id = profiles.profileData()->bookmarks()[0].id();
    auto push = sync.syncToCloud();
    clock.advance(7999ms);
    EXPECT_EQ(sync.state().status, SyncStatus::syncing);
    clock.advance(1ms);
    EXPECT_EQ(sync.state().status, SyncStatus::offline);
    EXPECT_EQ(sync.state().message, WaitingForNetwork::text);
    EXPECT_TRUE(store->plain(doc("bookmarks/" + id)).is_null());

    // The account document and then the bookmark are acknowledged a minute late each: the push
    // still ends well, and the late acknowledgement counts.
    const qsizetype commits = store->commitSizes.size();
    clock.advance(1min);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->commitSizes.size() == commits + 1; }, 20000));
    clock.advance(1min);
    EXPECT_EQ(await(std::move(push)), SyncResult::ok());
    EXPECT_TRUE(store->plain(doc("bookmarks/" + id)).is_object());
    EXPECT_EQ(sync.state().status, SyncStatus::idle);
    store->commitDelay.reset();
    const qsizetype before = store->commitSizes.size();
    EXPECT_EQ(await(sync.syncToCloud()), SyncResult::ok());
    EXPECT_EQ(commitsSince(before), QList<int>{1}) << "only the account document: the bookmark is held already";
}

TEST_F(SyncServiceTest, TransientRefusalsAreRetriedAndOthersReportedAtOnce) {
    start();
    struct Case {
        const char* code;
        int failures;  // commits refused before the store takes them
        bool succeeds;
        int attempts;  // commits of the item's batch
    };
    // Three attempts in all (the fixture's policy).
    const Case cases[] = {
        {"ABORTED", 2, true, 3},        {"UNAVAILABLE", 1, true, 2}, {"RESOURCE_EXHAUSTED", 2, true, 3},
        {"DEADLINE_EXCEEDED", 1, true, 2}, {"network", 2, true, 3}, {"UNAVAILABLE", 5, false, 3},
        {"PERMISSION_DENIED", 1, false, 1}, {"INVALID_ARGUMENT", 1, false, 1},
    };
    int verse = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " x" + std::to_string(c.failures));
        store->failCommitsWith.reset();
        ASSERT_EQ(await(sync.syncToCloud()), SyncResult::ok());
        await(profiles.addBookmark(VerseReference("gen", 2, QString::number(verse++))));
        const qsizetype before = store->commitSizes.size();
        // The account document goes first and is taken; then the bookmark's commit is refused.
        int refusals = c.failures;
        store->beforeCommit = [&, first = true](const QList<platform::Write>&) mutable {
            if (first) {
                first = false;
                return;
            }
            store->failCommitsWith.reset();
            if (refusals-- > 0) store->failCommitsWith = QString::fromLatin1(c.code);
        };
        const SyncResult result = await(sync.syncToCloud());
        store->beforeCommit = nullptr;
        store->failCommitsWith.reset();
        EXPECT_EQ(result.success, c.succeeds);
        EXPECT_EQ(store->commitSizes.size() - before, 1 + c.attempts);
        if (!c.succeeds) {
            EXPECT_NE(sync.state().status, SyncStatus::idle);
        }
    }
}

TEST_F(SyncServiceTest, ACommitThatTimesOutGoesAgainInSmallerBatches) {
    QList<Bookmark> bookmarks;
    for (int i = 0; i < 8; ++i) bookmarks.append(bookmark(i, QString("b%1").arg(i)));
    start();
    await(profiles.applyMergedData(ProfileData(bookmarks, {}, {}, {}, {}, {}, std::nullopt)));
    // A link that times out on any commit of more than two writes.
    store->beforeCommit = [&](const QList<platform::Write>& writes) {
        store->failCommitsWith.reset();
        if (writes.size() > 2) store->failCommitsWith = QStringLiteral("timeout");
    };
    const qsizetype before = store->commitSizes.size();
    EXPECT_EQ(await(sync.syncToCloud()), SyncResult::ok());
    store->beforeCommit = nullptr;
    store->failCommitsWith.reset();
    // The account document, the eight refused, two halves of four refused, then four pairs.
    EXPECT_EQ(commitsSince(before), (QList<int>{1, 8, 4, 2, 2, 4, 2, 2}));
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(store->plain(doc(QString("bookmarks/b%1").arg(i))).is_object()) << i;
}

TEST_F(SyncServiceTest, AnItemEditedAfterItsDeletionKeepsItsDocument) {
    const Note edited("Edited", "", Note::Options{.id = "n1", .createdAt = at(1), .updatedAt = at(5)});
    store->documents.insert(doc("notes/n1"),
                            cloud::noteFields(Note("Old", "", {.id = "n1", .createdAt = at(1), .updatedAt = at(1)})));
    start(ProfileData({}, {}, {}, {edited}, {DeletionRecord("notes", "n1", at(3))}, {}, std::nullopt));
    EXPECT_EQ(store->plain(doc("notes/n1"))["title"], "Edited");
    EXPECT_TRUE(store->plain(doc("deletions/notes_n1")).is_object());
    EXPECT_EQ(profiles.profileData()->notes(), QList<Note>{edited});
}

TEST_F(SyncServiceTest, AChangeDuringThePullsReadsIsMergedAndPushedOnce) {
    store->documents.insert(doc("bookmarks/c1"), cloud::bookmarkFields(bookmark(7, "c1")));
    store->listDelay = 1s;
    start();
    await(profiles.addBookmark(VerseReference("exo", 1, "1")));
    clock.advance(1s);
    const auto& bookmarks = profiles.profileData()->bookmarks();
    ASSERT_EQ(bookmarks.size(), 2);
    EXPECT_TRUE(store->plain(doc("bookmarks/" + bookmarks[0].id())).is_object());
    clock.advance(10s);
    EXPECT_EQ(pushes(), 1) << "the merged data's notification is no change of its own";
}

TEST_F(SyncServiceTest, ADebouncedPushWaitsForALinksRestore) {
    start();
    await(profiles.addBookmark(VerseReference("gen", 1, "1")));  // push due in 2 s
    store->listDelay = 2500ms;
    store->commitDelay = 500ms;
    auth->user->email = "anna@example.com";
    auth->user->isAnonymous = false;
    auto link = sync.linkLocalProfile();
    for (int i = 0; i < 100; ++i) clock.advance(100ms);
    EXPECT_EQ(await(std::move(link)), LinkResult::ok());
    EXPECT_EQ(profiles.activeProfile()->linkedAccountId(), "u1");
    EXPECT_EQ(profiles.activeProfile()->linkedAccountEmail(), "anna@example.com");
    const auto account = store->plain("users/u1");
    EXPECT_EQ(account["email"], "anna@example.com");
    EXPECT_EQ(account["linkedLocalProfiles"], velorin::Json::array({profiles.activeProfile()->id().toStdString()}));
}

TEST_F(SyncServiceTest, APushTheNetworkFailedRunsAgainByItselfUntilItGetsThrough) {
    start();
    store->failCommitsWith = QStringLiteral("network");
    await(profiles.addBookmark(VerseReference("gen", 1, "1")));
    const QString id = profiles.profileData()->bookmarks()[0].id();
    clock.advance(2s);
    settle(sync);
    EXPECT_EQ(sync.state().status, SyncStatus::offline);
    // Still no network at the first rerun; the next one, after a longer pause, gets through.
    const qsizetype before = store->commitSizes.size();
    clock.advance(FirestoreSyncService::RetryPolicy().longestRerunPause);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->commitSizes.size() > before; }, 20000));
    settle(sync);
    EXPECT_EQ(sync.state().status, SyncStatus::offline);
    store->failCommitsWith.reset();
    clock.advance(FirestoreSyncService::RetryPolicy().longestRerunPause);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->plain(doc("bookmarks/" + id)).is_object(); }, 20000));
    settle(sync);
    EXPECT_EQ(sync.state().message, "Synced successfully");
    // Once through, nothing more runs until something changes.
    const qsizetype after = store->commitSizes.size();
    clock.advance(2min);
    EXPECT_EQ(store->commitSizes.size(), after);
}

TEST_F(SyncServiceTest, ALinkAnswersWithinTheStatusWaitAndOnlyAFailureOtherThanTheNetworkUndoesIt) {
    struct Case {
        const char* what;
        std::optional<QString> failLists;
        std::optional<std::chrono::milliseconds> listDelay;
        LinkResult result;
        bool linked;
    };
    const Case cases[] = {
        {"a copy that ends in time", std::nullopt, std::nullopt, LinkResult::ok(), true},
        {"a silent store", std::nullopt, 1min, LinkResult::copying(), true},
        {"no network", QStringLiteral("network"), std::nullopt, LinkResult::copying(), true},
        {"a refused read", QStringLiteral("PERMISSION_DENIED"), std::nullopt, LinkResult{}, false},
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const UserProfile before = *profiles.activeProfile();
        store->failListsWith = c.failLists;
        store->listDelay = c.listDelay;
        auto link = sync.linkLocalProfile();
        for (int i = 0; i < 90 && !link.isReady(); ++i) {
            clock.advance(100ms);
            QTest::qWait(5);
        }
        ASSERT_TRUE(link.isReady()) << "the link still waits after 9 seconds";
        const LinkResult result = await(std::move(link));
        EXPECT_EQ(result.success, c.result.success);
        EXPECT_EQ(result.copyContinues, c.result.copyContinues);
        EXPECT_EQ(profiles.activeProfile()->linkedAccountId().has_value(), c.linked);
        // The copy goes on and ends; then the next case starts from an unlinked profile.
        store->failListsWith.reset();
        store->listDelay.reset();
        clock.advance(2min);
        settle(sync);
        await(profiles.updateProfile(before));
    }
}

TEST_F(SyncServiceTest, RefusalsAreResults) {
    // A malformed document costs only itself; a failing read fails the pull without merging.
    store->documents.insert(doc("bookmarks/bad"), velorin::Json::parse(R"({"note": {"integerValue": "1"}})"));
    store->documents.insert(doc("bookmarks/good"), cloud::bookmarkFields(bookmark(2, "good")));
    start();
    EXPECT_EQ(profiles.profileData()->bookmarks(), QList<Bookmark>{bookmark(2, "good")});
    store->failListsWith = "UNAVAILABLE";
    EXPECT_FALSE(await(sync.restoreForActiveProfile(true)).success);
    EXPECT_EQ(sync.state().status, SyncStatus::offline);
    EXPECT_EQ(await(sync.restoreForActiveProfile(false)), SyncResult::ok()) << "the last pull of this key succeeded";

    await(profiles.logout());
    const int commits = static_cast<int>(store->commitSizes.size());
    EXPECT_EQ(await(sync.linkLocalProfile()), LinkResult::failed("No active profile"));
    EXPECT_EQ(await(sync.restoreForActiveProfile()), SyncResult::failed("No active profile data"));
    EXPECT_EQ(store->commitSizes.size(), commits);
    auth->signOut();
    EXPECT_EQ(await(sync.syncToCloud()), SyncResult::failed("Not authenticated"));

    FirestoreSyncService idle{profiles};
    EXPECT_EQ(await(idle.pullFromCloud()), SyncResult::failed("Firestore not available"));
}

}  // namespace

namespace {

TEST_F(SyncServiceTest, TheAccountDocumentIsWrittenWholeWhenItVanishes) {
    start();
    // Deleted between the read and the update: the update fails "not found" and the document is
    // written whole again, with its creation fields.
    store->afterGet = [this](const QString& path) { store->documents.remove(path); };
    EXPECT_EQ(await(sync.syncToCloud()), SyncResult::ok());
    EXPECT_EQ(store->plain("users/u1")["platform"], "macos");
    EXPECT_TRUE(store->plain("users/u1").contains("createdAt"));

    // Any other refusal ends the push as an error.
    store->afterGet = nullptr;
    store->failCommitsWith = "PERMISSION_DENIED";
    EXPECT_FALSE(await(sync.syncToCloud()).success);
    EXPECT_EQ(sync.state().status, SyncStatus::error);

    // Events about the same user (a new name, a reload) start nothing.
    store->failCommitsWith.reset();
    const int lists = store->listCalls;
    emit auth->userChanged();
    EXPECT_EQ(store->listCalls, lists);
    auth->signIn("u2");
    EXPECT_EQ(store->listCalls, lists + 6);
    EXPECT_TRUE(store->plain("users/u2").is_object());
}

// A pull records what the cloud holds: the first restore of a fresh installation writes only
// what the merge changed, whichever side the cloud's records came from.
TEST_F(SyncServiceTest, TheFirstRestoreOfAFreshInstallationWritesOnlyWhatDiffers) {
    QList<Bookmark> cloudBookmarks;
    for (int i = 0; i < 100; ++i) cloudBookmarks.append(bookmark(i, QString("b%1").arg(i)));
    for (const Bookmark& b : cloudBookmarks) store->documents.insert(doc("bookmarks/" + b.id()), cloud::bookmarkFields(b));
    const Note note("Kept", "text", Note::Options{.id = "n1", .createdAt = at(1), .updatedAt = at(1)});
    store->documents.insert(doc("notes/n1"), cloud::noteFields(note));
    store->documents.insert(doc("deletions/notes_n2"), cloud::deletionFields(DeletionRecord("notes", "n2", at(3))));
    store->documents.insert(doc("readingMarks/gen:1"), cloud::readingMarkFields(ReadingMark("gen", 1, true, at(1))));

    // This installation holds the same, one bookmark edited later and one of its own.
    QList<Bookmark> local = cloudBookmarks;
    local[5] = Bookmark(local[5].reference(), QStringLiteral("later"), local[5].id(), at(2));
    local.append(bookmark(200, "mine"));
    start(ProfileData(local, {}, {}, {note}, {}, {ReadingMark("gen", 1, true, at(1))}, std::nullopt));
    settle(sync);
    // The account document; then the two bookmarks and the settings, which a pull does not read.
    EXPECT_EQ(store->commitSizes, (QList<int>{1, 3}));
    EXPECT_EQ(store->plain(doc("bookmarks/b5"))["note"], "later");
    EXPECT_TRUE(store->plain(doc("bookmarks/mine")).is_object());
}

// Only documents whose content changed since their last acknowledged write are pushed, and what
// the cloud holds is remembered across a restart.
TEST_F(SyncServiceTest, APushAfterOneChangeWritesOnlyTheChangedDocuments) {
    QList<Bookmark> bookmarks;
    for (int i = 0; i < 300; ++i) bookmarks.append(bookmark(i, QString("b%1").arg(i)));
    sync.setDigestStore(&prefs);
    start(ProfileData(bookmarks, {}, {}, {}, {}, {ReadingMark("gen", 1, true, at(1))}, std::nullopt));
    settle(sync);
    ASSERT_EQ(store->commitSizes, (QList<int>{1, 302}));

    struct Step {
        const char* what;
        std::function<void()> change;
        QList<int> commits;  // after the account document
    };
    const Step steps[] = {
        {"a new bookmark", [&] { await(profiles.addBookmark(VerseReference("exo", 2, "3"))); }, {1}},
        {"a font size", [&] { await(profiles.updateFontSize(21)); }, {1}},
        {"a removed bookmark", [&] { await(profiles.removeBookmark("b7")); }, {2}},  // its removal and the record
        {"a whole book read",
         [&] {
             await(profiles.setChaptersRead("rut", {1, 2, 3, 4}, true));
         },
         {4}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const qsizetype before = store->commitSizes.size();
        step.change();
        clock.advance(FirestoreSyncService::pushDelay);
        settleAfterCommits(sync, before, 1 + step.commits.size());
        EXPECT_EQ(commitsSince(before), QList<int>{1} + step.commits);
    }
    EXPECT_TRUE(store->plain(doc("bookmarks/b7")).is_null());
    EXPECT_EQ(store->plain(doc("settings/preferences"))["fontSize"], 21.0);

    // Nothing changed: only the account document.
    qsizetype before = store->commitSizes.size();
    EXPECT_EQ(await(sync.syncToCloud()), SyncResult::ok());
    EXPECT_EQ(commitsSince(before), QList<int>{1});

    // The periodic restore pulls: what it read is what the cloud holds, so its push writes only
    // the account document, and a document that vanished from the cloud.
    store->documents.remove(doc("bookmarks/b4"));
    before = store->commitSizes.size();
    clock.advance(FirestoreSyncService::restorePeriod);
    settleAfterCommits(sync, before, 2);
    EXPECT_EQ(commitsSince(before), (QList<int>{1, 1}));
    EXPECT_TRUE(store->plain(doc("bookmarks/b4")).is_object());

    // A restart remembers what the cloud holds; a document that vanished from it is written again.
    sync.dispose();
    store->documents.remove(doc("bookmarks/b3"));
    FirestoreSyncService restarted{profiles};
    restarted.setDigestStore(&prefs);
    before = store->commitSizes.size();
    await(restarted.initialize(store, auth));
    settleAfterCommits(restarted, before, 2);
    EXPECT_EQ(commitsSince(before), (QList<int>{1, 1}));
    EXPECT_TRUE(store->plain(doc("bookmarks/b3")).is_object());
    restarted.dispose();
}

// Four commits at most wait for the server at once; one that fails stops the rest, and what it
// held is written by the next push.
TEST_F(SyncServiceTest, AtMostFourCommitsAreInFlightAndAFailedOneIsWrittenAgain) {
    QList<Bookmark> bookmarks;
    for (int i = 0; i < 2999; ++i) bookmarks.append(bookmark(i, QString("b%1").arg(i)));
    start(ProfileData(bookmarks, {}, {}, {}, {}, {}, std::nullopt), false);
    store->commitDelay = 1s;
    auth->signIn("u1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->commitSizes.size() == 1; }, 20000));
    clock.advance(1s);  // the account document
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->commitSizes.size() == 5; }, 20000));
    QTest::qWait(20);
    EXPECT_EQ(store->commitSizes.size(), 5) << "four batches wait for the server";
    clock.advance(1s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return store->commitSizes.size() == 7; }, 20000));
    clock.advance(1s);
    settle(sync);
    EXPECT_EQ(store->commitSizes, (QList<int>{1, 500, 500, 500, 500, 500, 500}));
    EXPECT_EQ(sync.state().message, "Synced successfully");

    // Two new bookmarks; the commit of the first push is refused, the next push writes both.
    store->commitDelay.reset();
    await(profiles.addBookmark(VerseReference("exo", 1, "1")));
    await(profiles.addBookmark(VerseReference("exo", 1, "2")));
    store->failCommitsWith = "UNAVAILABLE";
    EXPECT_FALSE(await(sync.syncToCloud()).success);
    store->failCommitsWith.reset();
    const qsizetype before = store->commitSizes.size();
    EXPECT_EQ(await(sync.syncToCloud()), SyncResult::ok());
    EXPECT_EQ(commitsSince(before), (QList<int>{1, 2}));
}

// A profile with every kind of document and awkward text in it.
ProfileData everyKindOfDocument() {
    const QString awkward = QString::fromUtf8("quote \" back \\ tab\t line\n bell\x07 emoji \xF0\x9F\x99\x8F \xD0\x91");
    const Note rich(
        awkward, QStringLiteral("Body"),
        Note::Options{.id = "n1",
                      .linkedVerses = QList<VerseReference>{VerseReference("jhn", 3, "16")},
                      .spans = {NoteSpan(0, 4, true, 0xFFFF0000, 22.5), NoteSpan(5, 8)},
                      .ink = Handwriting({InkStroke({{0.1, -0.0, 0.7}, {1e-7, 2.0, 0.5}}, 0xFF112233, 3.0, "stylus")}),
                      .photos = {NotePhoto("p1", 0.1, 0.25, 0.5, 0.4, "aGVsbG8=")},
                      .createdAt = at(1),
                      .updatedAt = at(2)});
    return ProfileData({Bookmark(VerseReference("gen", 1, "1"), awkward, "b1", at(1)), bookmark(2, "b2")},
                       {Underline(VerseReference("psa", 119, "105"), HighlightColor::blue, "u1", at(1))},
                       {VerseMemo("m1", VerseReference("rev", 22, "21"), awkward, at(1), at(2))}, {rich},
                       {DeletionRecord("bookmarks", "gone", at(3)), DeletionRecord("bookmarks", "b2", at(0))},
                       {ReadingMark("gen", 1, true, at(1)), ReadingMark("exo", 40, false, at(2))},
                       ReadingPosition("psa", 119, QStringLiteral("105"), 1234.5, at(4)), 21.5);
}

// The digests that an earlier start saved still match the same content: a change in how writes
// are encoded must not make every installation push its whole profile once more.
TEST_F(SyncServiceTest, DigestsSavedByAnEarlierStartStillMatch) {
    start(everyKindOfDocument());
    settle(sync);
    sync.dispose();
    // Saved by an earlier build for this same content.
    prefs.setString(FirestoreSyncService::digestsKey("u1"),
                    R"(["bookmarks/b2","gj5FJtGUSiwy+8bk","underlines/u1","Saj7PmNH9lmf8ZuM",)"
                    R"("settings/preferences","e2r5egVIhHLpWJ+B","readingPosition/current","NCvAHrzFqWsk5C5S",)"
                    R"("notes/memo-m1","XfoJiM79SoQbCpKn","notes/n1","EVDsy6mVd4VT87qM",)"
                    R"("readingMarks/exo:40","R/QZmRJRXJAzThq8","deletions/bookmarks_b2","rsxNDHmcMy1GBYGm",)"
                    R"("readingMarks/gen:1","nKQmY+Kxqwy2x4PO","bookmarks/b1","eBYCOLLDoYOUiEHI",)"
                    R"("deletions/bookmarks_gone","b0Yi8kP7gNxvVcgU","memos/m1","6xPlgDwtgLeQNfLf"])");
    FirestoreSyncService restarted{profiles};
    restarted.setDigestStore(&prefs);
    const qsizetype before = store->commitSizes.size();
    await(restarted.initialize(store, auth));
    settleAfterCommits(restarted, before, 1);
    EXPECT_EQ(restarted.state().message, "Synced successfully");
    EXPECT_EQ(commitsSince(before), QList<int>{1}) << "only the account document";
    restarted.dispose();
}

}  // namespace
