/*
 * Exercises the profile service against an in-memory preference store, and in the last two tests
 * against a SQLite file. The fixture builds one service on one store and counts its changed
 * notifications. Most tests seed the store through startWithActiveProfile, call service methods
 * through await, and then compare the service's memory with what stored() parses back from the
 * profile_data_ key. Store switches such as useWriterThread, holdWrites and setFailWrites drive
 * the delayed-write and failure paths. quit() stands in for application shutdown so that a waiting
 * reading-position write can be checked.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

#include "platform/memory_preference_store.h"
#include "platform/sqlite_preference_store.h"
#include "services/profile_service.h"
#include "support/large_profile.h"
#include "support/slow_sqlite_store.h"
#include "support/test_support.h"
#include "unit/models/record_printers.h"

using namespace velorin;
using velorin::test::await;

namespace {

// Emits QCoreApplication's aboutToQuit signal by name with a direct connection, so the service's
// shutdown handling runs synchronously in this thread before the next statement.
void quit() { QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection); }

// Collects the log lines written while it lives.
class LogCapture {
public:
    // Clears lines left over from an earlier capture, installs the collecting handler and keeps
    // the previous handler so the destructor can put it back.
    LogCapture() {
        _lines().clear();
        _previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { _lines().append(text); });
    }
    ~LogCapture() { qInstallMessageHandler(_previous); }
    const QStringList& lines() const { return _lines(); }

private:
    // The handler has to be a capture-less lambda to convert to the function pointer
    // qInstallMessageHandler takes. It therefore cannot reach instance members and writes into
    // this function-local static list instead.
    static QStringList& _lines() {
        static QStringList lines;
        return lines;
    }
    QtMessageHandler _previous;
};

class ProfileServiceTest : public ::testing::Test {
protected:
    ProfileServiceTest() {
        // Counts every changed emission; tests reset the count after setup so they see only their
        // own notifications.
        QObject::connect(&service, &Observable::changed, [this] { ++notifications; });
    }

    // A stored profile list and, optionally, stored data for the first profile.
    void storeProfiles(const QList<UserProfile>& profiles) {
        // The list is stored as a JSON array text under user_profiles, the form the service reads
        // on initialize.
        Json list = Json::array();
        for (const UserProfile& p : profiles) list.push_back(p.toJson());
        store.setString("user_profiles", json::dump(list));
    }

    // Anna, with a fixed colour, is active and Bat is second. The count is reset after initialize
    // because initialize itself notifies once.
    UserProfile startWithActiveProfile() {
        const UserProfile anna("Anna", QStringLiteral("#4CAF50"), {.id = "anna"});
        storeProfiles({anna, UserProfile("Bat", std::nullopt, {.id = "bat"})});
        store.setString("active_profile_id", "anna");
        await(service.initialize());
        notifications = 0;
        return anna;
    }

    // Requires the profile's data key to exist, since the stored optional is dereferenced without
    // a check.
    ProfileData stored(const QString& id) const {
        return ProfileData::fromJson(json::parse(*store.getString("profile_data_" + id)));
    }

    // The store is declared before the service, so it is constructed first and outlives the
    // service that holds it.
    platform::MemoryPreferenceStore store;
    ProfileService service{store};
    int notifications = 0;
};

// With nothing stored, initialize still notifies once but must not create any key.
TEST_F(ProfileServiceTest, InitializeWithNothingStored) {
    await(service.initialize());
    EXPECT_TRUE(service.profiles().isEmpty());
    EXPECT_FALSE(service.activeProfile().has_value());
    EXPECT_FALSE(service.profileData().has_value());
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(store.keys().isEmpty());
}

TEST_F(ProfileServiceTest, InitializeLoadsTheActiveProfileAndItsData) {
    const UserProfile anna("Anna", std::nullopt, {.id = "anna"});
    storeProfiles({anna});
    store.setString("active_profile_id", "anna");
    // The stored data sets only fontSize; every other part loads with its defaults.
    store.setString("profile_data_anna", R"({"fontSize":22})");
    await(service.initialize());
    EXPECT_EQ(service.activeProfile(), anna);
    EXPECT_EQ(service.profileData()->fontSize(), 22.0);
    EXPECT_EQ(notifications, 1);
}

TEST_F(ProfileServiceTest, InitializeFailsOnAnUnreadableProfileList) {
    // Each text is rejected in turn: not JSON, an object instead of an array, an entry with only
    // an id, and a non-object element. Each must raise a format AppError, and no notification may
    // go out.
    for (const char* text : {"not json", "{}", R"([{"id":"x"}])", "[1]"}) {
        store.setString("user_profiles", text);
        try {
            await(service.initialize());
            ADD_FAILURE() << text;
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::format) << text;
        }
    }
    EXPECT_EQ(notifications, 0);
}

// In these cases the list loads but the active profile cannot, because its id is missing from the
// list or its data text is broken, of the wrong shape or has a wrong field type. Initialize must
// not throw; it leaves no profile active.
TEST_F(ProfileServiceTest, InitializeLeavesNoProfileActiveWhenItCannotLoadIt) {
    const struct {
        const char* activeId;
        const char* data;
    } cases[] = {{"gone", nullptr},
                 {"anna", "{not json"},
                 {"anna", "[]"},
                 {"anna", R"({"fontSize":"big"})"},
                 // A strict reader rejects a lone surrogate and trailing text.
                 {"anna", R"({"notes":[],"x":"\ud83d"})"},
                 {"anna", "{} {}"}};
    for (const auto& c : cases) {
        // A new service per case so nothing loaded in one case carries into the next; the store is
        // reseeded each time.
        ProfileService fresh(store);
        storeProfiles({UserProfile("Anna", std::nullopt, {.id = "anna"})});
        store.setString("active_profile_id", c.activeId);
        if (c.data) store.setString("profile_data_anna", c.data);
        EXPECT_NO_THROW(await(fresh.initialize()));
        EXPECT_FALSE(fresh.activeProfile().has_value()) << c.activeId;
        EXPECT_FALSE(fresh.profileData().has_value());
        EXPECT_EQ(fresh.profiles().size(), 1);
        // The stored text is left as it is.
        if (c.data) {
            // A failed load must neither overwrite nor delete the stored text.
            EXPECT_EQ(store.getString("profile_data_anna"), QString(c.data));
        }
    }
}

TEST_F(ProfileServiceTest, LoadingMigratesMemosAndWritesThemBackAtOnce) {
    storeProfiles({UserProfile("Anna", std::nullopt, {.id = "anna"})});
    store.setString("active_profile_id", "anna");
    store.setString("profile_data_anna",
                    R"({"memos":[{"id":"7","reference":{"bookId":"gen","chapter":1,"verse":"1"},"content":"Hello",)"
                    R"("createdAt":"2020-01-01T00:00:00.000","updatedAt":"2020-01-01T00:00:00.000"}]})");
    // The formatter turns gen 1:1 into "Genesis 1", so the migrated note's content is "Genesis
    // 1\nHello".
    service.setReferenceFormatter([](const VerseReference& r) { return "Genesis " + QString::number(r.chapter()); });
    await(service.initialize());
    ASSERT_EQ(service.notes().size(), 1);
    EXPECT_EQ(service.notes().first().content(), "Genesis 1\nHello");
    // The migrated data is written back during initialize, with no further change needed.
    EXPECT_EQ(stored("anna"), *service.profileData());
}

// On a store with a writer thread, a change shows and is told at once while the disk is still
// busy, and the writes land in the order of the changes with the newest data last.
TEST_F(ProfileServiceTest, ChangesShowAtOnceAndReachTheStoreOffThisThread) {
    store.useWriterThread();
    startWithActiveProfile();
    // flushLater returning true confirms the setup writes have landed before the held phase
    // starts.
    ASSERT_TRUE(store.flushLater());
    const int writesBefore = store.writeCount();
    // While writes are held, the writer thread persists nothing, yet each change below must still
    // apply in memory and notify.
    store.holdWrites(true);
    await(service.addBookmark(VerseReference("jhn", 3, "16")));
    await(service.setChapterRead("gen", 1, true));
    await(service.updateFontSize(24));
    EXPECT_TRUE(service.isBookmarked(VerseReference("jhn", 3, "16")));
    // One notification per change, even though none has been written.
    EXPECT_EQ(notifications, 3);
    EXPECT_EQ(store.writeCount(), writesBefore);
    // Reads see the newest data before it is written.
    EXPECT_EQ(stored("anna"), *service.profileData());

    store.holdWrites(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return store.containsKey("profile_data_anna") &&
                                             stored("anna") == *service.profileData(); }, 20'000));
    EXPECT_TRUE(store.flushLater());
    // The last write carries the newest font size, so the writes landed in order.
    EXPECT_EQ(stored("anna").fontSize(), 24.0);
    EXPECT_EQ(notifications, 3);
}

// A write the writer thread could not make: memory goes back to what is on disk, listeners are
// told once and changeNotSaved says so once, however many changes the failed write carried.
TEST_F(ProfileServiceTest, AFailedWriteOffThisThreadPutsMemoryBackAndSaysSo) {
    store.useWriterThread();
    startWithActiveProfile();
    // The first bookmark is flushed and events are processed so that onDisk is a settled baseline
    // holding one bookmark.
    await(service.addBookmark(VerseReference("gen", 1, "1")));
    ASSERT_TRUE(store.flushLater());
    QCoreApplication::processEvents();
    const ProfileData onDisk = stored("anna");
    notifications = 0;
    QSignalSpy notSaved(&service, &ProfileService::changeNotSaved);

    store.holdWrites(true);
    // Held and failing: both following changes ride on writes that will fail together once
    // released.
    store.setFailWrites(true);
    await(service.addBookmark(VerseReference("jhn", 3, "16")));
    await(service.setChapterRead("gen", 1, true));
    EXPECT_TRUE(service.isBookmarked(VerseReference("jhn", 3, "16")));
    store.holdWrites(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notSaved.count() > 0; }, 20'000));
    // Waits a little longer after the first signal to catch any second emission.
    QTest::qWait(50);
    EXPECT_EQ(notSaved.count(), 1);
    EXPECT_EQ(*service.profileData(), onDisk);
    EXPECT_FALSE(service.isBookmarked(VerseReference("jhn", 3, "16")));
    // Three notifications: one per change plus one for the rollback.
    EXPECT_EQ(notifications, 3);
    // flushLater reports the failed write as false.
    EXPECT_FALSE(store.flushLater());

    // The next change starts from what is stored and is written whole.
    store.setFailWrites(false);
    // The store works again; this change builds on the rolled-back data, so only the gen 1:1
    // bookmark is on disk.
    await(service.updateFontSize(26));
    ASSERT_TRUE(store.flushLater());
    EXPECT_EQ(stored("anna"), *service.profileData());
    EXPECT_EQ(stored("anna").bookmarks().size(), 1);
}

// The profile list as well: a write the writer thread could not make puts the list back to what
// is stored, in the service and in the store, and says so once.
TEST_F(ProfileServiceTest, AFailedProfileListWriteOffThisThreadPutsTheListBack) {
    store.useWriterThread();
    startWithActiveProfile();
    ASSERT_TRUE(store.flushLater());
    const QList<UserProfile> before = service.profiles();
    QSignalSpy notSaved(&service, &ProfileService::changeNotSaved);

    store.holdWrites(true);
    store.setFailWrites(true);
    // The new profile shows in memory at once, while its list write is held and bound to fail.
    await(service.createProfile("Chuluun"));
    EXPECT_EQ(service.profiles().size(), before.size() + 1);
    store.holdWrites(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notSaved.count() > 0; }, 20'000));
    QTest::qWait(50);
    EXPECT_EQ(notSaved.count(), 1);
    EXPECT_EQ(service.profiles(), before);
    EXPECT_EQ(service.activeProfile()->id(), "anna");
    // The stored list text is back to its earlier length too, not only the service's copy.
    EXPECT_EQ(json::parse(*store.getString("user_profiles")).size(), before.size());
    EXPECT_FALSE(store.flushLater());
}

TEST_F(ProfileServiceTest, WrittenTextsStayAsTheyWereWhileSomeoneHoldsThem) {
    // The store reuses the memory of texts it wrote before; one still held must not change.
    startWithActiveProfile();
    QList<QString> held;
    // Copies of the stored text are kept after each of four writes; copy i must still hold i + 1
    // reading marks, so copy 0 has one mark and copy 3 has four.
    for (int chapter = 1; chapter <= 4; ++chapter) {
        await(service.setChapterRead("gen", chapter, true));
        held.append(*store.getString("profile_data_anna"));
    }
    for (int i = 0; i < held.size(); ++i) {
        const ProfileData data = ProfileData::fromJson(json::parse(held[i]));
        EXPECT_EQ(data.readingMarks().size(), i + 1);
    }
    EXPECT_EQ(stored("anna"), *service.profileData());
}

// A full or read-only disk: memory goes back to what is stored, listeners are told so screens
// show the truth, the failure still reaches the caller and changeNotSaved fires once per change.
TEST_F(ProfileServiceTest, AFailedWriteReachesTheCallerAndLeavesMemoryAsStored) {
    startWithActiveProfile();
    await(service.addBookmark(VerseReference("gen", 1, "1")));
    notifications = 0;
    QSignalSpy notSaved(&service, &ProfileService::changeNotSaved);
    const QList<UserProfile> profiles = service.profiles();
    store.setFailWrites(true);
    // Without a writer thread the failure reaches the caller as an AppError, and memory is rolled
    // back to the stored data.
    EXPECT_THROW(await(service.addBookmark(VerseReference("jhn", 3, "16"))), AppError);
    EXPECT_FALSE(service.isBookmarked(VerseReference("jhn", 3, "16")));
    EXPECT_EQ(stored("anna"), *service.profileData());
    // Both chapters of the failed batch are rolled back, not only the first.
    EXPECT_THROW(await(service.setChaptersRead("gen", {1, 2}, true)), AppError);
    EXPECT_FALSE(service.isChapterRead("gen", 1));
    EXPECT_THROW(await(service.createProfile("Chuluun")), AppError);
    EXPECT_EQ(service.profiles(), profiles);
    // Three failed changes give three notifications and three changeNotSaved emissions, one each.
    EXPECT_EQ(notifications, 3);
    EXPECT_EQ(notSaved.count(), 3);
}

// After initializing an empty store no profile is active, so every change is a no-op: no write, no
// notification and no data to query.
TEST_F(ProfileServiceTest, ChangesWithoutDataDoNothing) {
    await(service.initialize());
    notifications = 0;
    await(service.addBookmark(VerseReference("jhn", 3, "16")));
    await(service.deleteNote("n"));
    await(service.updateReadingPosition(ReadingPosition("gen", 1)));
    await(service.applyMergedData(ProfileData()));
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(store.writeCount(), 0);
    EXPECT_FALSE(service.isChapterRead("gen", 1));
    EXPECT_FALSE(service.getUnderline(VerseReference("gen", 1, "1")).has_value());
}

TEST_F(ProfileServiceTest, RecolouringReplacesTheUnderlineInPlace) {
    startWithActiveProfile();
    await(service.addUnderline(VerseReference("gen", 1, "1"), HighlightColor::blue));
    await(service.addUnderline(VerseReference("gen", 1, "2"), HighlightColor::yellow));
    await(service.addUnderline(VerseReference("gen", 1, "3"), HighlightColor::pink));
    const QString oldId = service.getUnderline(VerseReference("gen", 1, "2"))->id();

    // Recolouring replaces the underline at the same index with a new id and records a deletion
    // under "underlines:" plus the old id.
    await(service.addUnderline(VerseReference("gen", 1, "2"), HighlightColor::green));
    const QList<Underline> underlines = service.underlines();
    ASSERT_EQ(underlines.size(), 3);
    EXPECT_EQ(underlines[1].reference(), VerseReference("gen", 1, "2"));
    EXPECT_EQ(underlines[1].color(), HighlightColor::green);
    EXPECT_NE(underlines[1].id(), oldId);
    ASSERT_EQ(service.profileData()->deletedItems().size(), 1);
    EXPECT_EQ(service.profileData()->deletedItems()[0].key(), "underlines:" + oldId);

    // Removing a verse with no underline records nothing.
    await(service.removeUnderline(VerseReference("gen", 1, "9")));
    EXPECT_EQ(service.profileData()->deletedItems().size(), 1);
    // Five: three adds, the recolour and the removal of gen 1:9, which notifies although it
    // records nothing.
    EXPECT_EQ(notifications, 5);
    await(service.removeUnderline(VerseReference("gen", 1, "1")));
    EXPECT_EQ(service.underlines().size(), 2);
    EXPECT_EQ(service.profileData()->deletedItems().size(), 2);
    EXPECT_EQ(stored("anna"), *service.profileData());
}

TEST_F(ProfileServiceTest, DeletionRecordsKeepOnePerItemNewestLast) {
    startWithActiveProfile();
    await(service.removeBookmark("b1"));
    await(service.deleteNote("n1"));
    // Deleting b1 again keeps one record for it but moves it to the end with a newer time.
    await(service.removeBookmark("b1"));
    const QList<DeletionRecord>& deleted = service.profileData()->deletedItems();
    ASSERT_EQ(deleted.size(), 2);
    EXPECT_EQ(deleted[0].key(), "notes:n1");
    EXPECT_EQ(deleted[1].key(), "bookmarks:b1");
    EXPECT_FALSE(deleted[1].deletedAt().isBefore(deleted[0].deletedAt()));
    // One notification per call, the repeated deletion included.
    EXPECT_EQ(notifications, 3);
}

TEST_F(ProfileServiceTest, BookmarksAndChapterMarks) {
    startWithActiveProfile();
    const VerseReference verse("jhn", 3, "16");
    await(service.addBookmark(verse));
    // The same verse can be bookmarked twice; getBookmark returns the first match.
    await(service.addBookmark(verse));
    EXPECT_EQ(service.bookmarks().size(), 2);
    EXPECT_EQ(service.getBookmark(verse)->id(), service.bookmarks().first().id());
    EXPECT_FALSE(service.getBookmark(verse)->note().has_value());
    await(service.removeBookmark(service.bookmarks().first().id()));
    // Removing the first bookmark leaves the verse bookmarked through the second.
    EXPECT_TRUE(service.isBookmarked(verse));

    await(service.setChapterRead("gen", 1, true));
    await(service.setChapterRead("gen", 2, true));
    // Marking a chapter unread keeps its mark with read false instead of removing it, and that
    // mark moves to the end.
    await(service.setChapterRead("gen", 1, false));
    const QList<ReadingMark>& marks = service.profileData()->readingMarks();
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks.last().id(), "gen:1");
    EXPECT_FALSE(marks.last().read());
    EXPECT_FALSE(service.isChapterRead("gen", 1));
    EXPECT_TRUE(service.isChapterRead("gen", 2));
}

TEST_F(ProfileServiceTest, NotesAreAddedUpdatedAndDeleted) {
    startWithActiveProfile();
    const Note first("a", "a");
    const Note second("b", "b");
    await(service.addNote(first));
    await(service.addNote(second));
    const Note edited = first.copyWith("a2", "a2", {});
    await(service.updateNote(edited));
    EXPECT_EQ(service.notes(), (QList<Note>{edited, second}));

    await(service.deleteNote(first.id()));
    EXPECT_EQ(service.notes(), QList<Note>{second});
    // An edit of a note that is gone is kept, not dropped.
    await(service.updateNote(edited));
    EXPECT_EQ(service.notes(), (QList<Note>{second, edited}));
    EXPECT_EQ(stored("anna").notes(), service.notes());

    // Deleting an id that no note has still records it.
    notifications = 0;
    // Deleting an unknown id still adds a deletion record and notifies.
    await(service.deleteNote("nobody"));
    EXPECT_EQ(service.profileData()->deletedItems().last().key(), "notes:nobody");
    EXPECT_EQ(notifications, 1);
}

// A reader scrolling on writes one whole profile per interval, and one who did not move
// since the last write (a resumed chapter) writes nothing.
TEST_F(ProfileServiceTest, ReadingPositionIsKeptAtOnceAndWrittenOnlyWhenItMoved) {
    startWithActiveProfile();
    // With a 200 ms interval, the 51 position updates below stay in memory and nothing is written
    // or notified until the timer fires.
    service.setReadingPositionInterval(200);
    const int writesBefore = store.writeCount();

    for (int offset = 10; offset <= 60; ++offset)
        await(service.updateReadingPosition(ReadingPosition("jhn", 3, std::nullopt, offset)));
    EXPECT_EQ(service.profileData()->lastPosition()->scrollOffset(), 60);
    EXPECT_EQ(store.writeCount(), writesBefore);
    EXPECT_TRUE(service.hasPendingReadingPosition());
    EXPECT_EQ(notifications, 0);

    // The waiting write follows with the newest position.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !service.hasPendingReadingPosition(); }, 2000));
    EXPECT_EQ(store.writeCount(), writesBefore + 1);
    EXPECT_EQ(stored("anna").lastPosition()->scrollOffset(), 60);

    // The same place again, only later: nothing to write, also at quit.
    await(service.updateReadingPosition(ReadingPosition("jhn", 3, std::nullopt, 60)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !service.hasPendingReadingPosition(); }, 2000));
    await(service.updateReadingPosition(ReadingPosition("jhn", 3, std::nullopt, 60)));
    quit();
    EXPECT_EQ(store.writeCount(), writesBefore + 1);
    EXPECT_EQ(notifications, 0);
}

TEST_F(ProfileServiceTest, AnyChangeOrQuitWritesAWaitingPosition) {
    startWithActiveProfile();
    // A 60 s interval keeps the timer from firing during the test.
    service.setReadingPositionInterval(60'000);
    await(service.updateReadingPosition(ReadingPosition("jhn", 3, std::nullopt, 1)));
    await(service.updateReadingPosition(ReadingPosition("jhn", 3, std::nullopt, 2)));
    // No data key exists yet, because startWithActiveProfile never wrote data.
    EXPECT_FALSE(store.containsKey("profile_data_anna"));

    // A following change writes both and notifies.
    await(service.updateFontSize(24));
    EXPECT_FALSE(service.hasPendingReadingPosition());
    EXPECT_EQ(stored("anna").lastPosition()->scrollOffset(), 2);
    EXPECT_EQ(stored("anna").fontSize(), 24.0);
    EXPECT_EQ(notifications, 1);

    await(service.updateReadingPosition(ReadingPosition("jhn", 4)));
    EXPECT_TRUE(service.hasPendingReadingPosition());
    // Quit writes the waiting position to the store.
    quit();
    EXPECT_EQ(stored("anna").lastPosition()->chapter(), 4);

    // A failed flush is logged, not thrown.
    await(service.updateReadingPosition(ReadingPosition("jhn", 5)));
    store.setFailWrites(true);
    LogCapture log;
    // flushReadingPosition returns false and logs exactly one line instead of throwing.
    EXPECT_FALSE(service.flushReadingPosition());
    EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(ProfileServiceTest, SwitchingProfilesWritesAWaitingPositionUnderTheOldKey) {
    startWithActiveProfile();
    service.setReadingPositionInterval(60'000);
    await(service.updateReadingPosition(ReadingPosition("jhn", 3)));
    await(service.updateReadingPosition(ReadingPosition("rom", 8)));
    // Switching flushes Anna's waiting position under Anna's key; Bat's empty data is not written.
    await(service.selectProfile("bat"));
    EXPECT_EQ(stored("anna").lastPosition()->bookId(), "rom");
    EXPECT_FALSE(store.containsKey("profile_data_bat"));

    await(service.updateReadingPosition(ReadingPosition("gen", 1)));
    await(service.updateReadingPosition(ReadingPosition("gen", 2)));
    // Logout likewise flushes Bat's waiting position under Bat's key.
    await(service.logout());
    EXPECT_EQ(stored("bat").lastPosition()->chapter(), 2);
}

TEST_F(ProfileServiceTest, SelectProfile) {
    await(service.initialize());
    const UserProfile anna = await(service.createProfile("Anna"));
    // Creating a profile does not select it.
    EXPECT_FALSE(service.activeProfile().has_value());
    const DateTime before = anna.lastUsedAt();
    notifications = 0;

    await(service.selectProfile(anna.id()));
    EXPECT_EQ(service.activeProfile()->id(), anna.id());
    // Selecting moves lastUsedAt forward, and the stored list carries the new value.
    EXPECT_TRUE(service.activeProfile()->lastUsedAt().isAfter(before));
    EXPECT_EQ(service.profiles().first(), *service.activeProfile());
    // A profile with no stored data starts from default ProfileData.
    EXPECT_EQ(service.profileData(), ProfileData());
    EXPECT_EQ(store.getString("active_profile_id"), anna.id());
    EXPECT_EQ(UserProfile::fromJson(json::parse(*store.getString("user_profiles"))[0]), *service.activeProfile());
    // The empty data is not written until the first change.
    EXPECT_FALSE(store.containsKey("profile_data_" + anna.id()));
    // Selecting notifies once.
    EXPECT_EQ(notifications, 1);
}

// A large stored profile is parsed off this thread while the loading state shows; a logout
// that comes meanwhile wins over the selection it interrupted.
TEST_F(ProfileServiceTest, ALargeProfileLoadsOffThisThreadWhileTheLoadingStateShows) {
    const UserProfile anna("Anna", std::nullopt, {.id = "anna"});
    storeProfiles({anna, UserProfile("Bat", std::nullopt, {.id = "bat"})});
    QList<Bookmark> bookmarks;
    // 2000 bookmarks make the stored data large enough for the load to run off this thread; the
    // bytes are stored as raw UTF-8.
    for (int i = 0; i < 2000; ++i) bookmarks.append(Bookmark(VerseReference("psa", 1 + i % 150, QString::number(1 + i % 6))));
    const ProfileData large = ProfileData().copyWith({.bookmarks = bookmarks});
    store.setUtf8String("profile_data_anna", large.toJsonUtf8());
    await(service.initialize());
    QList<bool> loadingSeen;
    // Records isLoadingProfile at each loadingChanged, so the expected sequence is true, then
    // false.
    QObject::connect(&service, &ProfileService::loadingChanged, [&] { loadingSeen << service.isLoadingProfile(); });

    await(service.selectProfile("anna"));
    EXPECT_EQ(loadingSeen, (QList<bool>{true, false}));
    EXPECT_FALSE(service.isLoadingProfile());
    ASSERT_TRUE(service.profileData().has_value());
    EXPECT_EQ(service.bookmarks().size(), 2000);

    await(service.logout());
    loadingSeen.clear();
    // The selection is started but not awaited, so the load is still running when logout comes.
    QCoro::Task<> selecting = service.selectProfile("anna");
    EXPECT_TRUE(service.isLoadingProfile());
    EXPECT_FALSE(service.profileData().has_value());
    await(service.logout());
    await(std::move(selecting));
    // The interrupted selection still ends its loading state, yet logout's outcome stands: no
    // profile active.
    EXPECT_EQ(loadingSeen, (QList<bool>{true, false}));
    EXPECT_FALSE(service.activeProfile().has_value());
    EXPECT_FALSE(service.profileData().has_value());
}

TEST_F(ProfileServiceTest, SelectingAnUnknownIdChangesNothing) {
    const UserProfile anna = startWithActiveProfile();
    LogCapture log;
    await(service.selectProfile("ghost"));
    // The unknown id logs exactly one line, and nothing changes or notifies.
    EXPECT_EQ(log.lines(), QStringList{"Profile not found: ghost"});
    EXPECT_EQ(service.activeProfile()->id(), anna.id());
    EXPECT_TRUE(service.profileData().has_value());
    EXPECT_EQ(notifications, 0);
}

TEST_F(ProfileServiceTest, SelectingAProfileWithBadDataLeavesNoneActive) {
    startWithActiveProfile();
    store.setString("profile_data_bat", "{broken");
    LogCapture log;
    await(service.selectProfile("bat"));
    // Broken data logs the same "Profile not found" line as an unknown id, and selectionFailure
    // records a format error.
    EXPECT_EQ(log.lines().value(0), "Profile not found: bat");
    ASSERT_TRUE(service.selectionFailure());
    EXPECT_EQ(service.selectionFailure()->kind(), ErrorKind::format);
    EXPECT_FALSE(service.activeProfile().has_value());
    EXPECT_FALSE(service.profileData().has_value());
    EXPECT_EQ(notifications, 1);
    // The broken text stays in the store untouched.
    EXPECT_EQ(store.getString("profile_data_bat"), QString("{broken"));

    // A later change belongs to the profile then selected, under its key only.
    await(service.selectProfile("anna"));
    // After switching to Anna, the change goes under Anna's key only; Bat's broken text is not
    // rewritten.
    await(service.addBookmark(VerseReference("gen", 1, "1")));
    EXPECT_EQ(store.getString("profile_data_bat"), QString("{broken"));
    EXPECT_EQ(stored("anna").bookmarks().size(), 1);
}

TEST_F(ProfileServiceTest, SelectingCatchesAFailedWrite) {
    startWithActiveProfile();
    store.setFailWrites(true);
    LogCapture log;
    // Selecting writes the active id and the list, so failing writes make it fail. The error is
    // caught, recorded as a storage failure and leaves no profile active.
    EXPECT_NO_THROW(await(service.selectProfile("bat")));
    EXPECT_EQ(log.lines().value(0), "Profile not found: bat");
    ASSERT_TRUE(service.selectionFailure());
    EXPECT_EQ(service.selectionFailure()->kind(), ErrorKind::storage);
    EXPECT_FALSE(service.activeProfile().has_value());
    EXPECT_FALSE(service.profileData().has_value());
}

TEST_F(ProfileServiceTest, CreateProfileTakesTheNextPaletteColour) {
    await(service.initialize());
    for (int i = 0; i < 9; ++i) await(service.createProfile(QString::number(i)));
    EXPECT_EQ(service.profiles()[0].avatarColor(), QString("#4CAF50"));
    // The first and ninth profiles get the same colour, and the tenth gets #2196F3.
    EXPECT_EQ(service.profiles()[8].avatarColor(), QString("#4CAF50"));
    const UserProfile tenth = await(service.createProfile("ten"));
    EXPECT_EQ(tenth.avatarColor(), QString("#2196F3"));
    // An explicit colour overrides the palette.
    EXPECT_EQ(await(service.createProfile("own", QStringLiteral("#000000"))).avatarColor(), QString("#000000"));
    EXPECT_EQ(json::parse(*store.getString("user_profiles")).size(), 11u);
    // Twelve: one from initialize and one for each of the eleven creates.
    EXPECT_EQ(notifications, 12);
}

TEST_F(ProfileServiceTest, UpdateProfileReplacesTheActiveOneToo) {
    const UserProfile anna = startWithActiveProfile();
    const UserProfile linked = anna.copyWith({.linkedAccountId = "uid", .linkedAccountEmail = "a@example.org"});
    await(service.updateProfile(linked));
    EXPECT_EQ(service.activeProfile(), linked);
    EXPECT_EQ(service.profiles().first(), linked);
    EXPECT_EQ(UserProfile::fromJson(json::parse(*store.getString("user_profiles"))[0]), linked);
    EXPECT_EQ(notifications, 1);
    // A profile whose id is not in the list is ignored: nothing is added and nothing notifies.
    await(service.updateProfile(UserProfile("Nobody", std::nullopt)));
    EXPECT_EQ(service.profiles().size(), 2);
    EXPECT_EQ(notifications, 1);
}

TEST_F(ProfileServiceTest, DeletingTheActiveProfileRemovesItsKeys) {
    startWithActiveProfile();
    await(service.addBookmark(VerseReference("gen", 1, "1")));
    service.setReadingPositionInterval(60'000);
    // A waiting position is left pending before the delete.
    await(service.updateReadingPosition(ReadingPosition("gen", 2)));
    await(service.deleteProfile("anna"));
    EXPECT_FALSE(service.activeProfile().has_value());
    EXPECT_FALSE(service.profileData().has_value());
    EXPECT_FALSE(store.containsKey("profile_data_anna"));
    EXPECT_FALSE(store.containsKey("active_profile_id"));
    EXPECT_EQ(service.profiles().size(), 1);
    // A waiting position must not bring the data back.
    quit();
    EXPECT_FALSE(store.containsKey("profile_data_anna"));

    await(service.deleteProfile("bat"));
    // Deleting the last profile leaves an empty list stored as "[]".
    EXPECT_EQ(*store.getString("user_profiles"), "[]");
}

TEST_F(ProfileServiceTest, LogoutClearsTheActiveProfileOnly) {
    startWithActiveProfile();
    await(service.addBookmark(VerseReference("gen", 1, "1")));
    await(service.logout());
    EXPECT_FALSE(service.activeProfile().has_value());
    EXPECT_FALSE(store.containsKey("active_profile_id"));
    // Logout keeps the profile's data key and only clears the active id.
    EXPECT_TRUE(store.containsKey("profile_data_anna"));
    EXPECT_EQ(service.profiles().size(), 2);
    // Two notifications: the bookmark and the logout.
    EXPECT_EQ(notifications, 2);
}

TEST_F(ProfileServiceTest, MergedDataIsMigratedWrittenAndNotified) {
    startWithActiveProfile();
    const ProfileData merged({}, {},
                             {VerseMemo("m", VerseReference("gen", 1, "1"), "memo", DateTime::now(), DateTime::now())},
                             {}, {}, {ReadingMark("gen", 1, true, DateTime::now())}, std::nullopt, 20);
    await(service.applyMergedData(merged));
    EXPECT_EQ(service.notes().size(), 1);
    // Merged data runs through memo migration before it is stored, so the memo becomes note
    // memo-m.
    EXPECT_EQ(service.notes().first().id(), "memo-m");
    EXPECT_TRUE(service.isChapterRead("gen", 1));
    EXPECT_EQ(stored("anna"), *service.profileData());
    EXPECT_EQ(notifications, 1);

    await(service.logout());
    notifications = 0;
    // With no active profile, merged data is dropped without a notification.
    await(service.applyMergedData(merged));
    EXPECT_FALSE(service.profileData().has_value());
    EXPECT_EQ(notifications, 0);
}

// Before initialize, changes apply in memory only and nothing reaches the store.
TEST_F(ProfileServiceTest, BeforeInitializeNothingIsWritten) {
    const UserProfile made = await(service.createProfile("Anna"));
    EXPECT_EQ(service.profiles().size(), 1);
    await(service.selectProfile(made.id()));
    await(service.addBookmark(VerseReference("gen", 1, "1")));
    EXPECT_EQ(service.bookmarks().size(), 1);
    EXPECT_EQ(store.writeCount(), 0);
}

// In the real file: the reading position goes to the file on the store's writer thread, and is
// there when the program ends. Stored bytes that are not UTF-8 load as they always did, with
// replacement characters.
TEST(ProfileServiceOnFile, PositionsAreWrittenByQuitAndOddBytesStillLoad) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.sqlite3"));
    {
        platform::SqlitePreferenceStore file(path);
        Json list = Json::array();
        list.push_back(UserProfile("Anna", std::nullopt, {.id = "anna"}).toJson());
        file.setString("user_profiles", json::dump(list));
        file.setString("active_profile_id", "anna");
        QByteArray data = ProfileData()
                              .copyWith({.bookmarks = QList<Bookmark>{Bookmark(VerseReference("gen", 1, "1"))}})
                              .toJsonUtf8();
        // Replaces "gen" with bytes that are not valid UTF-8; on load they must decode with a
        // U+FFFD replacement character.
        data.replace("gen", "g\xffn");
        file.setUtf8String("profile_data_anna", data);
    }
    {
        platform::SqlitePreferenceStore file(path);
        ProfileService service(file);
        await(service.initialize());
        ASSERT_TRUE(service.profileData().has_value());
        ASSERT_EQ(service.bookmarks().size(), 1);
        EXPECT_EQ(service.bookmarks().first().reference().bookId(), QString::fromUtf8("g\uFFFDn"));
        await(service.updateReadingPosition(ReadingPosition("jhn", 3)));
        // Quit runs inside this scope so the writer thread writes the position before the store is
        // destroyed.
        quit();
    }
    // A reopened store reads from the file itself, so the position must have reached the disk.
    platform::SqlitePreferenceStore reopened(path);
    const auto text = reopened.getString("profile_data_anna");
    ASSERT_TRUE(text.has_value());
    const ProfileData stored = ProfileData::fromJson(json::parse(*text));
    ASSERT_TRUE(stored.lastPosition().has_value());
    EXPECT_EQ(stored.lastPosition()->bookId(), "jhn");
}

// A large profile switched away from and straight back while its last change still waits for a
// slow disk: the change is there after the switch back, the next change keeps it, and the file
// ends up with every change. The switches never wait for the disk.
TEST(ProfileServiceOnFile, ASwitchStraightBackKeepsEveryChangeOfALargeProfile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.sqlite3"));
    const VerseReference verse("3jn", 1, "1");
    int bookmarksBefore = 0;
    {
        test::SlowSqliteStore store(path);
        const UserProfile small = test::writeLargeProfile(store, 50, 2, QStringLiteral("Small"), false);
        // The large profile is written last and is the active one, as the assertion after
        // initialize checks.
        const UserProfile large = test::writeLargeProfile(store, 5'000, 1, QStringLiteral("Large"), true);
        ASSERT_TRUE(store.flushLater());
        ProfileService service(store);
        await(service.initialize());
        ASSERT_EQ(service.activeProfile()->id(), large.id());
        bookmarksBefore = int(service.bookmarks().size());
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(round);
            // Holding the store keeps it from persisting; persisted() then shows whether any write
            // reached the file during the switches.
            store.hold(true);
            const int persisted = store.persisted();
            await(service.addBookmark(verse));
            await(service.selectProfile(small.id()));
            await(service.selectProfile(large.id()));
            // The disk wrote nothing meanwhile, so nothing waited for it.
            EXPECT_EQ(store.persisted(), persisted);
            ASSERT_EQ(service.activeProfile()->id(), large.id());
            ASSERT_TRUE(service.profileData().has_value());
            // Each round adds one bookmark, and it is still there after switching away and back.
            EXPECT_EQ(service.bookmarks().size(), bookmarksBefore + round + 1);
            // Every other round the disk catches up before the next change.
            if (round % 2) {
                store.hold(false);
                ASSERT_TRUE(store.flushLater());
            }
        }
        store.hold(false);
        ASSERT_TRUE(store.flushLater());
    }
    platform::SqlitePreferenceStore reopened(path);
    const auto text = reopened.getString(ProfileService::dataKey(test::largeProfileId(1)));
    ASSERT_TRUE(text.has_value());
    const ProfileData stored = ProfileData::fromJson(json::parse(*text));
    // Ten rounds put ten extra bookmarks in the file, and the large profile stays active there.
    EXPECT_EQ(stored.bookmarks().size(), bookmarksBefore + 10);
    EXPECT_EQ(reopened.getString(ProfileService::activeProfileKey), test::largeProfileId(1));
}

}  // namespace
