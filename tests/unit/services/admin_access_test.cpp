/*
 * Checks how AdminAccess sets an admin flag from the signed-in cloud user, using a fake document
 * store that counts reads and records commits. The store is only reached for a verified user whose
 * email equals the configured address. The first confirmation writes admins/<uid> with that email
 * and an updatedAt transform; later ones that find a matching document only read. A refused read
 * or write, a store silent past kAckLimit on a manual clock, and a uid that is not one path
 * segment each leave the flag false.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "services/admin_access.h"
#include "services/clock.h"
#include "support/test_support.h"
#include "unit/services/fake_document_store.h"

using namespace velorin;
using Json = nlohmann::ordered_json;

namespace {

// Builds a cloud user with only uid, email and verification set; the default uid u1 is what the
// admins/u1 path expectation relies on.
CloudUser user(const QString& email, bool verified, const QString& uid = QStringLiteral("u1")) {
    CloudUser u;
    u.uid = uid;
    u.email = email;
    u.emailVerified = verified;
    return u;
}

// Members are built in declaration order, so the provider lambda in access captures a store that
// already exists; admin is the one address access is given.
struct AdminFixture : ::testing::Test {
    std::shared_ptr<test::FakeDocumentStore> store = std::make_shared<test::FakeDocumentStore>();
    const QString admin = QStringLiteral("admin@example.com");
    AdminAccess access{[this] { return store; }, admin};
};

TEST_F(AdminFixture, OthersAreRefusedWithoutAskingTheCloud) {
    // The flag is set true before the loop, so the first refusal shows that refresh clears it and
    // that it did not just stay false.
    access.setValue(true);
    for (const auto& [name, who] : std::initializer_list<std::pair<const char*, std::optional<CloudUser>>>{
             {"nobody", std::nullopt},
             {"another verified address", user("someone@example.com", true)},
             {"the address, unverified", user(admin, false)},
         }) {
        test::await(access.refresh(who));
        EXPECT_FALSE(access.value()) << name;
    }
    // Zero gets and no commits show that all three refusals were decided from the user alone.
    EXPECT_EQ(store->gets, 0);
    EXPECT_TRUE(store->committed.isEmpty());
}

TEST_F(AdminFixture, FirstConfirmationRegistersThenLaterOnesOnlyRead) {
    QSignalSpy changes(&access, &AdminAccess::changed);
    test::await(access.refresh(user(admin, true)));
    EXPECT_TRUE(access.value());
    // One signal marks the false-to-true change; the later refresh that keeps the flag true emits
    // none.
    EXPECT_EQ(changes.count(), 1);
    ASSERT_EQ(store->committed.size(), 1);
    const platform::Write& write = store->committed[0];
    EXPECT_EQ(write.path, "admins/u1");
    EXPECT_EQ(write.fields.dump(), Json({{"email", {{"stringValue", admin.toStdString()}}}}).dump());
    // No update mask is set, and the single transform targets updatedAt, so the written fields
    // hold only the email.
    EXPECT_EQ(write.updateMask, std::nullopt);
    ASSERT_EQ(write.transforms.size(), 1);
    EXPECT_EQ(write.transforms[0].fieldPath, "updatedAt");

    test::await(access.refresh(user(admin, true)));
    EXPECT_TRUE(access.value());
    EXPECT_EQ(store->committed.size(), 1);  // found, not written again
    EXPECT_EQ(changes.count(), 1);

    // A stored address that differs is written over; the flag follows the read-back.
    store->documents["admins/u2"] = Json{{"email", {{"stringValue", "old@example.com"}}}};
    test::await(access.refresh(user(admin, true, "u2")));
    EXPECT_TRUE(access.value());
    EXPECT_EQ(store->committed.size(), 2);
}

TEST_F(AdminFixture, RefusalsAndSilenceLeaveTheFlagFalse) {
    // The rules refuse the write.
    access.setValue(true);
    // The fixture is fresh, so no admins/u1 exists and a write is attempted; its refusal clears
    // the flag.
    store->failCommit = "PERMISSION_DENIED";
    test::await(access.refresh(user(admin, true)));
    EXPECT_FALSE(access.value());

    // The read itself is refused.
    access.setValue(true);
    // failCommit is still set from the step above, so this step shows only that a refused read
    // also ends with the flag false.
    store->failGet = "PERMISSION_DENIED";
    test::await(access.refresh(user(admin, true)));
    EXPECT_FALSE(access.value());

    // No answer within 8 seconds on the clock.
    ManualClock clock;
    // The clock is a local, so the instance is reset to nullptr below, before it goes out of
    // scope; until then kAckLimit is measured by advance() calls.
    Clock::setInstance(&clock);
    store->failGet.clear();
    store->failCommit.clear();
    store->holdCommits = true;
    access.setValue(true);
    auto pending = access.refresh(user(admin, true));
    // One millisecond short of the limit, the refresh is still waiting and the flag keeps the true
    // it was given.
    clock.advance(AdminAccess::kAckLimit - std::chrono::milliseconds(1));
    EXPECT_TRUE(access.value());
    // Reaching exactly kAckLimit ends the wait, and the awaited refresh leaves the flag false.
    clock.advance(std::chrono::milliseconds(1));
    test::await(std::move(pending));
    EXPECT_FALSE(access.value());
    Clock::setInstance(nullptr);
    // The late answer changes nothing.
    store->releaseHeld();
    // Polls in 1 ms sleeps until the released commit reaches the fake, so the check below runs
    // after the late write has really finished.
    ASSERT_TRUE(test::await([](std::shared_ptr<test::FakeDocumentStore> store) -> QCoro::Task<bool> {
        while (store->committed.isEmpty()) co_await sleepFor(std::chrono::milliseconds(1));
        co_return true;
    }(store)));
    EXPECT_FALSE(access.value());

    // A user id that is not one path segment is never used in a path.
    access.setValue(true);
    store->holdCommits = false;
    // With a slash, the uid would make admins/a/b a different document path; the flag ends false
    // for it.
    test::await(access.refresh(user(admin, true, "a/b")));
    EXPECT_FALSE(access.value());
}

}  // namespace
