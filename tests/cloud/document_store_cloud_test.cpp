// The document store client against the Firestore emulator, with its access rules.
#include <gtest/gtest.h>

#include "cloud/emulator_support.h"
#include "support/test_support.h"

namespace velorin {
namespace {

using json = nlohmann::ordered_json;
using platform::CloudError;
using platform::FieldTransform;
using platform::Write;
using test::await;

// Each test starts from emptied emulators with a signed-in anonymous client, its uid, and a store
// using that client's tokens. The store has page size 2, so listing more than two documents takes
// several pages.
class DocumentStoreCloud : public ::testing::Test {
protected:
    void SetUp() override {
        test::resetEmulators();
        client = test::newAuthClient();
        uid = await(client->signInAnonymously()).user.uid;
        store = test::storeFor(client, 2);
    }

    // Builds a Write from path and fields only; kind, exists, updateMask and transforms keep their
    // defaults, and tests set them on the returned copy.
    Write set(const QString& path, platform::Fields fields) {
        Write w;
        w.path = path;
        w.fields = std::move(fields);
        return w;
    }

    std::shared_ptr<platform::RestAuthClient> client;
    std::shared_ptr<platform::RestDocumentStore> store;
    QString uid;
};

TEST_F(DocumentStoreCloud, CommitGetAndListAcrossPages) {
    const QString notes = QStringLiteral("users/%1/notes").arg(uid);
    QList<Write> writes;
    for (const char* id : {"a", "b", "c", "d", "e"})
        writes.append(set(notes + QLatin1Char('/') + QLatin1String(id),
                          test::stringField(QStringLiteral("title"), QLatin1String(id))));
    // Ids that would be read as path syntax stay one segment.
    writes.append(set(QStringLiteral("users/%1/readingMarks/gen:1").arg(uid),
                      json{{"bookId", {{"stringValue", "gen"}}},
                           {"chapter", {{"integerValue", "1"}}},
                           {"read", {{"booleanValue", true}}},
                           {"w", {{"doubleValue", 3.0}}},
                           {"z", {{"nullValue", nullptr}}},
                           {"m", {{"mapValue", {{"fields", {{"verse", {{"stringValue", "1-2"}}}}}}}}}}));
    // One commit carries all six writes. The reading mark covers string, integer (sent as a
    // decimal string), boolean, double, null and nested map values, so each encoding is checked on
    // the way back.
    await(store->commit(writes));

    auto listed = await(store->list(notes));  // page size 2: three pages
    // Five results from pages of 2, 2 and 1, in the order a to e, show that pages are joined in
    // order without loss or repetition.
    ASSERT_EQ(listed.size(), 5);
    QStringList titles;
    for (const auto& d : listed) titles << QString::fromStdString(d.fields["title"]["stringValue"].get<std::string>());
    EXPECT_EQ(titles, QStringList({"a", "b", "c", "d", "e"}));
    EXPECT_EQ(listed[0].path, notes + QStringLiteral("/a"));
    EXPECT_FALSE(listed[0].updateTime.isEmpty());

    auto mark = await(store->get(QStringLiteral("users/%1/readingMarks/gen:1").arg(uid)));
    ASSERT_TRUE(mark);
    // Integers come back in the same string form they were sent in, and 3.0 stays a doubleValue
    // rather than becoming an integer.
    EXPECT_EQ(mark->fields["chapter"], json({{"integerValue", "1"}}));
    EXPECT_EQ(mark->fields["w"], json({{"doubleValue", 3.0}}));
    EXPECT_EQ(mark->fields["z"], json({{"nullValue", nullptr}}));
    EXPECT_EQ(mark->fields["m"]["mapValue"]["fields"]["verse"]["stringValue"], "1-2");
    // A missing document yields an empty optional instead of an error, and a collection with no
    // documents lists as empty.
    EXPECT_FALSE(await(store->get(notes + QStringLiteral("/missing"))));
    EXPECT_TRUE(await(store->list(QStringLiteral("users/%1/memos").arg(uid))).isEmpty());
}

TEST_F(DocumentStoreCloud, MergeTransformsPreconditionsAndDeletes) {
    const QString account = QStringLiteral("users/") + uid;
    Write create =
        set(account, json{{"displayName", {{"stringValue", "Reader"}}}, {"email", {{"nullValue", nullptr}}}});
    // exists=false makes this write a create only. createdAt is set to the server's request time,
    // and linkedLocalProfiles gains p1 unless it is already present.
    create.exists = false;
    create.transforms = {
        FieldTransform{QStringLiteral("createdAt"), FieldTransform::Kind::requestTime},
        FieldTransform{QStringLiteral("linkedLocalProfiles"), FieldTransform::Kind::appendMissingElements,
                       json::array({{{"stringValue", "p1"}}})}};
    await(store->commit({create}));

    // A second create of the same document is refused by its precondition.
    try {
        await(store->commit({create}));
        ADD_FAILURE() << "create over an existing document succeeded";
    } catch (const CloudError& e) {
        // Either refusal code is accepted for a create over an existing document.
        EXPECT_TRUE(e.code() == QStringLiteral("ALREADY_EXISTS") || e.code() == QStringLiteral("FAILED_PRECONDITION"))
            << e.code().toStdString();
    }

    Write merge = set(account, json{{"displayName", {{"stringValue", "Bat"}}}});
    // The mask limits the overwrite to displayName, so email must survive. exists=true requires
    // the document to exist. Appending [p1, p2] onto [p1] adds only p2, giving [p1, p2] rather
    // than [p1, p1, p2].
    merge.updateMask = QStringList{QStringLiteral("displayName")};
    merge.exists = true;
    merge.transforms = {FieldTransform{QStringLiteral("linkedLocalProfiles"),
                                       FieldTransform::Kind::appendMissingElements,
                                       json::array({{{"stringValue", "p1"}}, {{"stringValue", "p2"}}})}};
    await(store->commit({merge}));

    auto doc = await(store->get(account));
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->fields["displayName"]["stringValue"], "Bat");
    EXPECT_TRUE(doc->fields.contains("email")) << "merge removed a field outside its mask";
    // The requestTime transform leaves a timestampValue in createdAt.
    EXPECT_TRUE(doc->fields["createdAt"].contains("timestampValue"));
    EXPECT_EQ(doc->fields["linkedLocalProfiles"]["arrayValue"]["values"],
              json::array({{{"stringValue", "p1"}}, {{"stringValue", "p2"}}}));

    // A remove write needs only its kind and path.
    Write remove;
    remove.kind = Write::Kind::remove;
    remove.path = account;
    await(store->commit({remove}));
    EXPECT_FALSE(await(store->get(account)));

    // An update that requires the document fails once it is gone.
    try {
        // The same merge, which requires the document, now fails with NOT_FOUND.
        await(store->commit({merge}));
        ADD_FAILURE() << "update of a missing document succeeded";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("NOT_FOUND"));
    }
}

// Who may touch which document; each row runs against documents that exist.
TEST_F(DocumentStoreCloud, AccessRules) {
    // A second anonymous user with its own store, used for the cross-user rows.
    auto other = test::newAuthClient();
    const QString otherUid = await(other->signInAnonymously()).user.uid;
    auto otherStore = test::storeFor(other);

    // The admin account uses emulatorAdminEmail but starts with an unverified address.
    auto admin = test::newAuthClient();
    const QString adminUid =
        await(admin->createUserWithEmail(test::emulatorAdminEmail, QStringLiteral("secret1"))).user.uid;
    auto adminStore = test::storeFor(admin);
    // anonymousStore has no token provider, so its requests carry no user; ownerStore seeds
    // documents with the "owner" token.
    auto anonymous = test::anonymousStore();
    auto owner = test::ownerStore();

    const QString mine = QStringLiteral("users/%1/notes/n1").arg(uid);
    // Seeds the note, a syncMeta document with no fields, and app_config/versions, so each row
    // meets an existing document.
    await(owner->commit({set(mine, test::stringField("title", "x")), set(QStringLiteral("syncMeta/") + uid, {}),
                         set(QStringLiteral("app_config/versions"), test::stringField("latest", "1.0.3"))}));

    // Returns true when the call completes and false on PERMISSION_DENIED. Any other CloudError is
    // rethrown, so an unrelated failure fails the test instead of counting as a refusal.
    auto allowed = [](std::function<void()> call) {
        try {
            call();
            return true;
        } catch (const CloudError& e) {
            if (e.code() != QStringLiteral("PERMISSION_DENIED")) throw;
            return false;
        }
    };
    auto adminDoc = [&](const QString& email) { return json{{"email", {{"stringValue", email.toStdString()}}}}; };
    // Builds a create-only write at a fixed usage path. goodUsage has five fields, and extraUsage
    // adds a uid field to them.
    auto usage = [&](json fields) {
        Write w = set(QStringLiteral("usage/d_2026-03-07_x"), std::move(fields));
        w.exists = false;
        return w;
    };
    const json goodUsage{{"period", {{"stringValue", "d"}}},
                         {"key", {{"stringValue", "2026-03-07"}}},
                         {"platform", {{"stringValue", "macos"}}},
                         {"version", {{"stringValue", "1.0.3"}}},
                         {"signedIn", {{"booleanValue", false}}}};
    json extraUsage = goodUsage;
    extraUsage["uid"] = json{{"stringValue", "someone"}};

    // Rows run in order and some rely on earlier ones. The unverified admin is refused an admin
    // entry. The next row verifies the address, but the versions write is still refused until the
    // admin entry row succeeds. After that, the listed admin's versions write passes. The usage
    // create in its row makes the later change row target an existing document.
    const struct {
        const char* name;
        std::function<void()> call;
        bool expected;
    } rows[] = {
        {"own notes read", [&] { await(store->get(mine)); }, true},
        {"own notes write", [&] { await(store->commit({set(mine, test::stringField("title", "y"))})); }, true},
        {"other's notes read", [&] { await(otherStore->get(mine)); }, false},
        {"other's notes list", [&] { await(otherStore->list(QStringLiteral("users/%1/notes").arg(uid))); }, false},
        {"other's notes write", [&] { await(otherStore->commit({set(mine, test::stringField("title", "z"))})); },
         false},
        {"unsigned notes read", [&] { await(anonymous->get(mine)); }, false},
        {"own sync meta", [&] { await(store->get(QStringLiteral("syncMeta/") + uid)); }, true},
        {"other's sync meta", [&] { await(otherStore->get(QStringLiteral("syncMeta/") + uid)); }, false},
        {"versions read unsigned", [&] { await(anonymous->get(QStringLiteral("app_config/versions"))); }, true},
        {"versions write by a reader", [&] { await(store->commit({set(QStringLiteral("app_config/versions"), {})})); },
         false},
        {"admin entry by an unverified admin address",
         [&] {
             await(adminStore->commit({set(QStringLiteral("admins/") + adminUid, adminDoc(test::emulatorAdminEmail))}));
         },
         false},
        {"admin entry by a reader",
         [&] { await(store->commit({set(QStringLiteral("admins/") + uid, adminDoc("x@velorin.test"))})); }, false},
        {"versions write by an unlisted admin",
         [&] {
             test::verifyEmail(adminUid);
             // Forces a new ID token so the verified address reaches the token the admin store
             // sends.
             await(admin->idToken(true));
             await(adminStore->commit({set(QStringLiteral("app_config/versions"), {})}));
         },
         false},
        {"admin entry by the verified admin",
         [&] {
             await(adminStore->commit({set(QStringLiteral("admins/") + adminUid, adminDoc(test::emulatorAdminEmail))}));
         },
         true},
        {"admin entry read by its user", [&] { await(adminStore->get(QStringLiteral("admins/") + adminUid)); }, true},
        {"admin entry read by another", [&] { await(store->get(QStringLiteral("admins/") + adminUid)); }, false},
        {"versions write by the listed admin",
         [&] {
             await(adminStore->commit(
                 {set(QStringLiteral("app_config/versions"), test::stringField("latest", "1.0.4"))}));
         },
         true},
        {"usage create unsigned", [&] { await(anonymous->commit({usage(goodUsage)})); }, true},
        {"usage read", [&] { await(anonymous->get(QStringLiteral("usage/d_2026-03-07_x"))); }, false},
        {"usage change", [&] { await(store->commit({set(QStringLiteral("usage/d_2026-03-07_x"), goodUsage)})); },
         false},
        {"usage with an extra field",
         [&] {
             Write w = usage(extraUsage);
             // A fresh path, so the refusal comes from the extra field rather than from the first
             // usage document already existing.
             w.path = QStringLiteral("usage/d_2026-03-07_y");
             await(anonymous->commit({w}));
         },
         false},
    };
    // Each row's outcome is compared with its expectation, and the row's name labels any mismatch.
    for (const auto& row : rows) EXPECT_EQ(allowed(row.call), row.expected) << row.name;
}

}  // namespace
}  // namespace velorin
