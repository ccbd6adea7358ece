// The parts the sync service is made of, each on its own: the pacing of retries and the stall
// watch, the account state with its digests, a pull's reading and the link's one wait.
#include <gtest/gtest.h>

#include <QTest>

#include "platform/memory_preference_store.h"
#include "services/cloud/account_link.h"
#include "services/cloud/account_state.h"
#include "services/cloud/cloud_documents.h"
#include "services/cloud/cloud_pull.h"
#include "services/cloud/retry_pacing.h"
#include "support/test_support.h"
#include "unit/services/cloud/fake_cloud.h"

using namespace velorin;
using namespace velorin::cloud;
using namespace std::chrono_literals;
using test::await;
using test::SyncFakeStore;

namespace {

// Only the hour varies; every record in these tests is stamped on the same local day.
DateTime at(int hour) { return DateTime::local(2024, 3, 1, hour); }

// The expected full pause is firstPause doubled once per attempt after the first, capped at the
// longest passed in. Attempt 5 gives 500 ms × 16 = 8000 ms, and attempt 9 gives 128000 ms, capped
// to 60000 ms. The jittered pause must fall between half of that and all of it.
TEST(RetryPacing, PausesDoubleWithJitterUpToTheLongest) {
    platform::RequestOwner requests;
    RetryPacing pacing(requests);
    pacing.setPolicy({.attempts = 6, .firstPause = 500ms, .longestPause = 16000ms, .longestRerunPause = 60000ms});
    const struct {
        int attempt;
        std::chrono::milliseconds longest;
        std::chrono::milliseconds full;
    } cases[] = {
        {1, 16000ms, 500ms}, {2, 16000ms, 1000ms},  {5, 16000ms, 8000ms},
        {6, 16000ms, 16000ms}, {40, 16000ms, 16000ms}, {9, 60000ms, 60000ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attempt);
        // Fifty draws per case, because the jitter is random and one draw could land inside the
        // range by chance.
        for (int draw = 0; draw < 50; ++draw) {
            const auto pause = pacing.backoff(c.attempt, c.longest);
            EXPECT_GE(pause, c.full / 2);
            EXPECT_LE(pause, c.full);
        }
    }
}

// Transient codes (UNAVAILABLE, timeout, http-429) reach the store once per allowed attempt.
// Refusals reach it once. In both cases the error thrown at the end carries the store's own code.
TEST(RetryPacing, OnlyTransientFailuresAreTriedAgainAndAtMostAttemptsTimes) {
    const struct {
        const char* code;
        int commits;
    } cases[] = {{"UNAVAILABLE", 3}, {"timeout", 3}, {"http-429", 3}, {"PERMISSION_DENIED", 1}, {"NOT_FOUND", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        platform::RequestOwner requests;
        RetryPacing pacing(requests);
        // Pauses of one or two milliseconds keep the three attempts quick.
        pacing.setPolicy({.attempts = 3, .firstPause = 1ms, .longestPause = 2ms});
        SyncFakeStore store;
        store.failCommitsWith = QString::fromLatin1(c.code);
        try {
            await(pacing.commit(store, {platform::Write{.path = "users/u/bookmarks/b"}}));
            ADD_FAILURE() << "a refused commit succeeded";
        } catch (const platform::CloudError& e) {
            EXPECT_EQ(e.code(), c.code);
        }
        // The fake store records one size per commit that reached it, so the count is the number
        // of attempts.
        EXPECT_EQ(store.commitSizes.size(), c.commits);
    }
}

// The ManualClock is made the global clock, so advancing it is the only thing that moves the stall
// wait.
TEST(RetryPacing, TheStallWatchSpeaksAfterTheStatusWaitAndAnAnswerStartsItAgain) {
    ManualClock clock;
    Clock::setInstance(&clock);
    platform::RequestOwner requests;
    RetryPacing pacing(requests);
    int stalls = 0;
    int answers = 0;
    pacing.setStallHandlers([&] { ++stalls; }, [&] { ++answers; });

    // With no StallWatch alive nothing is watched, so hearing from the server reports no answer.
    pacing.heard();
    EXPECT_EQ(answers, 0) << "nobody watches";
    {
        // The watch lives only for this block; its end is what stops further stall reports below.
        RetryPacing::StallWatch watch(pacing);
        clock.advance(serverAckTimeout - 1ms);
        EXPECT_EQ(stalls, 0);
        pacing.heard();
        EXPECT_EQ(answers, 1);
        // The answer came at serverAckTimeout - 1ms, so a second wait just short of the timeout
        // still stays quiet: the wait counts from the last answer, not from the start.
        clock.advance(serverAckTimeout - 1ms);
        EXPECT_EQ(stalls, 0) << "an answer starts the wait again";
        // A request that got no answer is no answer; a refusal is one.
        pacing.heardFrom(std::make_exception_ptr(platform::CloudError("timeout", "no answer")));
        EXPECT_EQ(answers, 1);
        pacing.heardFrom(std::make_exception_ptr(platform::CloudError("PERMISSION_DENIED", "refused")));
        EXPECT_EQ(answers, 2);
        // A full serverAckTimeout after the last answer gives exactly one stall.
        clock.advance(serverAckTimeout);
        EXPECT_EQ(stalls, 1);
    }
    clock.advance(serverAckTimeout * 2);
    EXPECT_EQ(stalls, 1) << "the watch ended with its last holder";
    // Cleared so that no later test reads a clock that is destroyed when this test ends.
    Clock::setInstance(nullptr);
}

// The mark calls return true only when they change the state; a second identical mark returns
// false.
TEST(AccountState, GoneAndTurnedOffAccounts) {
    AccountState accounts;
    EXPECT_TRUE(accounts.markDisabled("u1"));
    EXPECT_FALSE(accounts.markDisabled("u1"));
    EXPECT_TRUE(accounts.isDisabled("u1"));
    // A gone account is no longer merely turned off, and is never turned off again.
    EXPECT_TRUE(accounts.markGone("u1"));
    EXPECT_FALSE(accounts.markGone("u1"));
    EXPECT_FALSE(accounts.isDisabled("u1"));
    EXPECT_FALSE(accounts.markDisabled("u1"));
    EXPECT_TRUE(accounts.isGone("u1"));
    // markEnabled undoes a turned-off mark for an account that is not gone.
    EXPECT_TRUE(accounts.markDisabled("u2"));
    EXPECT_TRUE(accounts.markEnabled("u2"));
    EXPECT_FALSE(accounts.isDisabled("u2"));
}

TEST(AccountState, DigestsAreKeptPerAccountAcrossStartsAndFollowWhatAPullRead) {
    platform::MemoryPreferenceStore prefs;
    platform::RequestOwner requests;
    // Only the key and the digest matter here; the operations carry no writes and no size.
    const auto operation = [](const QString& key, const char* digest) {
        return PushOperation{.key = key, .writes = {}, .digest = digest, .bytes = 0, .removedKey = std::nullopt};
    };
    const QList<PushOperation> written{operation("bookmarks/b1", "d1"), operation("notes/n1", "d2"),
                                       operation("settings/preferences", "d3")};
    {
        AccountState accounts;
        accounts.setDigestStore(&prefs);
        // Of the three operations only the first two count as acknowledged, as the check on
        // settings/preferences below shows.
        accounts.acknowledge("u1", written, 0, 2);
        await(accounts.saveDigests(requests));
        // Another account's digests are its own.
        EXPECT_TRUE(accounts.digestsFor("u2").isEmpty());
    }
    // A fresh instance over the same preferences stands for a new start, so the digests must come
    // back from the saved store.
    AccountState later;
    later.setDigestStore(&prefs);
    EXPECT_EQ(later.digestsFor("u1").value("bookmarks/b1"), QByteArray("d1"));
    EXPECT_EQ(later.digestsFor("u1").value("notes/n1"), QByteArray("d2"));
    EXPECT_FALSE(later.digestsFor("u1").contains("settings/preferences")) << "it was not acknowledged";

    // A pull that no longer finds a note forgets its digest; collections it did not read stay.
    later.forgetMissing("u1", {{collection::notes, {}}});
    EXPECT_FALSE(later.digestsFor("u1").contains("notes/n1"));
    EXPECT_TRUE(later.digestsFor("u1").contains("bookmarks/b1"));
    // Only documents the pull found count as held.
    later.noteHeld("u1", {operation("notes/n2", "d4"), operation("notes/n3", "d5")}, {{collection::notes, {"n2"}}});
    EXPECT_EQ(later.digestsFor("u1").value("notes/n2"), QByteArray("d4"));
    EXPECT_FALSE(later.digestsFor("u1").contains("notes/n3"));
}

TEST(CloudPull, ReadsTheSixCollectionsIntoRecordsAndTheirIds) {
    platform::RequestOwner requests;
    RetryPacing pacing(requests);
    // Two attempts with one-millisecond pauses keep the failing read below quick.
    pacing.setPolicy({.attempts = 2, .firstPause = 1ms, .longestPause = 1ms});
    CloudPull pull(pacing);
    SyncFakeStore store;
    store.documents.insert("users/u1/bookmarks/b1",
                           bookmarkFields(Bookmark(VerseReference("gen", 1, "1"), std::nullopt, "b1", at(1))));
    store.documents.insert("users/u1/notes/n1", noteFields(Note("T", "", {.id = "n1", .createdAt = at(1)})));
    store.documents.insert("users/u1/deletions/memos_m1", deletionFields(DeletionRecord("memos", "m1", at(2))));
    store.documents.insert("users/u2/bookmarks/b9",
                           bookmarkFields(Bookmark(VerseReference("gen", 1, "9"), std::nullopt, "b9", at(1))));

    // Only u1's documents count; the u2 bookmark must not appear in the snapshot.
    const PulledCloud pulled = await(pull.read(store, "u1"));
    // Six lists, one per collection, including those that turn out empty.
    EXPECT_EQ(store.listCalls, 6);
    ASSERT_EQ(pulled.snapshot.bookmarks.size(), 1);
    EXPECT_EQ(pulled.snapshot.bookmarks[0].id(), "b1");
    EXPECT_EQ(pulled.snapshot.notes.size(), 1);
    EXPECT_EQ(pulled.snapshot.deletions.size(), 1);
    EXPECT_EQ(pulled.present.value(collection::bookmarks), QSet<QString>{"b1"});
    // Deletions are keyed by their document id, which joins the collection name and the item id.
    EXPECT_EQ(pulled.present.value(collection::deletions), QSet<QString>{"memos_m1"});
    EXPECT_TRUE(pulled.present.value(collection::memos).isEmpty());

    // A refusal of the reads is the pull's failure.
    store.failListsWith = "PERMISSION_DENIED";
    EXPECT_THROW(await(pull.read(store, "u1")), platform::CloudError);
}

// The link's answer, within one wait from the call: the copy's outcome when it (or another copy of
// the profile) ends in time, else that the copy goes on. A copy refused for another reason than
// the network undoes the link, also once the answer has gone.
TEST(AccountLink, TheAnswerWaitsForTheCopyAtMostThePatience) {
    // A failure with the waiting-for-network text is what a copy stopped by the network returns;
    // the link answers it with copying, not with a failure.
    const auto waiting = SyncResult::failed(WaitingForNetwork::text);
    const struct {
        const char* what;
        std::optional<QString> markFailure;
        std::chrono::milliseconds copyTakes;
        SyncResult copied;
        std::optional<std::chrono::milliseconds> otherCopyEnds;
        LinkResult answer;
        bool undone;
    } cases[] = {
        {"a copy in time", std::nullopt, 1s, SyncResult::ok(), std::nullopt, LinkResult::ok(), false},
        {"a copy past the wait", std::nullopt, 20s, SyncResult::ok(), std::nullopt, LinkResult::copying(), false},
        {"another copy of the profile ends in time", std::nullopt, 20s, SyncResult::ok(), 2s, LinkResult::ok(),
         false},
        {"a copy the network failed", std::nullopt, 1s, waiting, std::nullopt, LinkResult::copying(), false},
        {"a copy refused", std::nullopt, 1s, SyncResult::failed("refused"), std::nullopt,
         LinkResult::failed("refused"), true},
        {"a copy refused after the answer", std::nullopt, 20s, SyncResult::failed("refused"), std::nullopt,
         LinkResult::copying(), true},
        {"no link marked", QStringLiteral("Not authenticated"), 1s, SyncResult::ok(), std::nullopt,
         LinkResult::failed("Not authenticated"), false},
    };
    // Each case gets its own clock and link, so no copy or timer carries over from the case
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ManualClock clock;
        Clock::setInstance(&clock);
        platform::RequestOwner requests;
        AccountLink link(requests);
        int copies = 0;
        bool undone = false;
        // mark returns an optional failure message, and a message stops the link before any copy.
        // copy counts its calls and takes copyTakes on the manual clock. undo only records that it
        // ran.
        AccountLink::Steps steps{
            .mark = [&]() -> QCoro::Task<std::optional<QString>> { co_return c.markFailure; },
            .copy = [&]() -> QCoro::Task<SyncResult> {
                ++copies;
                co_await sleepFor(c.copyTakes);
                co_return c.copied;
            },
            .undo = [&]() -> QCoro::Task<> {
                undone = true;
                co_return;
            },
        };
        std::optional<LinkResult> answer;
        const auto drive = [&]() -> QCoro::Task<> {
            // The key "u1:p1" names this profile's copy, and the wait for the answer is 8 seconds.
            QCoro::Task<LinkResult> running = link.run("u1:p1", steps, 8s);
            answer = co_await std::move(running);
        };
        QCoro::Task<> linking = drive();
        // At 2 s, a copy ending under another key leaves the answer pending. The end under this
        // profile's own key answers ok, even though the running copy still needs 18 more seconds.
        if (c.otherCopyEnds) {
            clock.advance(*c.otherCopyEnds);
            link.copied("u1:other");
            EXPECT_FALSE(answer.has_value()) << "another profile's copy ended";
            link.copied("u1:p1");
        }
        // After the full 8 s wait every case must have answered. The 1 s copies have answered with
        // their outcome; the 20 s copies that have not ended answer copying.
        clock.advance(8s);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, c.answer);
        EXPECT_EQ(copies, c.markFailure ? 0 : 1);
        // Another 20 s lets the slow copies finish, so a refusal arriving after the copying answer
        // can still undo the link.
        clock.advance(20s);
        EXPECT_EQ(undone, c.undone);
        Clock::setInstance(nullptr);
    }
}

}  // namespace
