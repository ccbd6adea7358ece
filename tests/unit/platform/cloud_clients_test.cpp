// The REST clients' own logic against an in-process fake transport.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <QLoggingCategory>
#include <QUrlQuery>
#include <deque>

#include "platform/keyring.h"
#include "platform/log.h"
#include "platform/rest_auth_client.h"
#include "platform/rest_document_store.h"
#include "support/test_support.h"

namespace velorin {
namespace {

using json = nlohmann::ordered_json;
using namespace velorin::platform;
using test::await;

// Stands in for the network: every request is recorded, answers are handed out first in, first
// out, and when none is left the send throws a CloudError marked as a refused connection, which
// the clients treat as a network failure; the timeout is ignored.
class FakeTransport : public HttpTransport {
public:
    QCoro::Task<HttpResponse> send(HttpRequest request, std::chrono::milliseconds) override {
        requests.push_back(request);
        if (answers.empty()) throw CloudError(QStringLiteral("network"), "ConnectionRefusedError");
        HttpResponse next = answers.front();
        answers.pop_front();
        co_return next;
    }
    // The body is stored as its dumped JSON text; answers are used in the order they were queued.
    void answer(int status, const json& body) { answers.push_back({status, QByteArray::fromStdString(body.dump())}); }

    std::deque<HttpResponse> answers;
    std::vector<HttpRequest> requests;
};

// Returns the value of the first header whose name matches exactly, or an empty array when there
// is none.
QByteArray header(const HttpRequest& r, const QByteArray& name) {
    for (const auto& [n, v] : r.headers)
        if (n == name) return v;
    return {};
}

// Builds the error body the clients read: an "error" object with the numeric code, the status text
// and the message.
json restError(int code, const char* status, const char* message) {
    return json{{"error", {{"code", code}, {"status", status}, {"message", message}}}};
}

// The token callback records each force flag and answers "stale" normally and "fresh" when forced,
// so the Authorization header shows whether a token was renewed.
struct StoreFixture : ::testing::Test {
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::vector<bool> tokenRequests;
    std::shared_ptr<RestDocumentStore> store = std::make_shared<RestDocumentStore>(
        FirestoreEndpoint::emulator(QStringLiteral("127.0.0.1:1"), QStringLiteral("p")), transport,
        [this](bool force) -> QCoro::Task<std::optional<QString>> {
            tokenRequests.push_back(force);
            co_return std::optional<QString>(force ? QStringLiteral("fresh") : QStringLiteral("stale"));
        });
};

TEST_F(StoreFixture, WritesInTheServiceForm) {
    Write update;
    update.path = QStringLiteral("users/u/notes/n1");
    update.fields = json{{"title", {{"stringValue", "x"}}}};
    // "odd.name" holds a dot, so in the expected fieldPaths it is wrapped in backticks, while
    // "title" goes out as it is.
    update.updateMask = QStringList{QStringLiteral("title"), QStringLiteral("odd.name")};
    update.exists = true;
    update.transforms = {FieldTransform{QStringLiteral("syncedAt"), FieldTransform::Kind::requestTime},
                         FieldTransform{QStringLiteral("ids"), FieldTransform::Kind::appendMissingElements,
                                        json::array({{{"stringValue", "p"}}})}};
    Write remove;
    remove.kind = Write::Kind::remove;
    remove.path = QStringLiteral("users/u");

    // The document name is the path behind the fixed prefix of project "p" and the default
    // database; exists becomes currentDocument, and the two transforms keep their order.
    const json expectedUpdate = json::parse(R"({
        "update": {"name": "projects/p/databases/(default)/documents/users/u/notes/n1",
                   "fields": {"title": {"stringValue": "x"}}},
        "updateMask": {"fieldPaths": ["title", "`odd.name`"]},
        "updateTransforms": [{"fieldPath": "syncedAt", "setToServerValue": "REQUEST_TIME"},
                             {"fieldPath": "ids", "appendMissingElements": {"values": [{"stringValue": "p"}]}}],
        "currentDocument": {"exists": true}})");
    EXPECT_EQ(store->writeJson(update), expectedUpdate);
    // A remove write is only a "delete" holding the full name.
    EXPECT_EQ(store->writeJson(remove), json({{"delete", "projects/p/databases/(default)/documents/users/u"}}));

    transport->answer(200, json{{"writeResults", json::array()}});
    // Both writes go out in a single request to the commit endpoint.
    await(store->commit({update, remove}));
    ASSERT_EQ(transport->requests.size(), 1u);
    EXPECT_EQ(transport->requests[0].url.path(), QStringLiteral("/v1/projects/p/databases/(default)/documents:commit"));
    EXPECT_EQ(json::parse(transport->requests[0].body.toStdString())["writes"].size(), 2u);
}

// The commit body is written straight as text; it must be the very bytes that building the request
// as a JSON document and dumping it gives, whether a write's fields come as values or as text.
TEST_F(StoreFixture, CommitBodiesAreTheDumpOfTheRequestDocument) {
    const std::string root = "projects/p/databases/(default)/documents/";
    // Builds the expected JSON for one write by hand, in the key order the store must use;
    // ordered_json keeps insertion order, so its dump fixes the exact bytes.
    const auto referenceWrite = [&](const Write& write) {
        json w = json::object();
        if (write.kind == Write::Kind::remove) {
            w["delete"] = root + write.path.toStdString();
        } else {
            w["update"] = json{{"name", root + write.path.toStdString()}, {"fields", write.sentFields()}};
            if (write.updateMask) {
                json paths = json::array();
                for (const QString& field : *write.updateMask) paths.push_back(quotedFieldPath(field).toStdString());
                w["updateMask"] = json{{"fieldPaths", paths}};
            }
            if (!write.transforms.isEmpty()) {
                json transforms = json::array();
                for (const FieldTransform& t : write.transforms) {
                    json one{{"fieldPath", quotedFieldPath(t.fieldPath).toStdString()}};
                    if (t.kind == FieldTransform::Kind::requestTime)
                        one["setToServerValue"] = "REQUEST_TIME";
                    else
                        one["appendMissingElements"] = json{{"values", t.elements}};
                    transforms.push_back(std::move(one));
                }
                w["updateTransforms"] = std::move(transforms);
            }
        }
        // currentDocument is added for both kinds, so the remove below, which sets exists, carries
        // it too.
        if (write.exists) w["currentDocument"] = json{{"exists", *write.exists}};
        return w;
    };

    // Field names and values that need care in JSON: quotes, a backslash, a newline and a control
    // character, non-ASCII bytes, negative zero and the smallest 64-bit integer as a string.
    const json awkwardFields = {
        {"t\"i\\tle\n", {{"stringValue", "\x01 \xF0\x9F\x99\x8F \xD0\x91 \"q\""}}},
        {"n", {{"doubleValue", -0.0}}},
        {"m", {{"mapValue", {{"fields", {{"i", {{"integerValue", "-9223372036854775808"}}}}}}}}}};
    Write asValues;
    asValues.path = QString::fromUtf8("users/u/notes/id \"with\" \\ odd \xEC\x84\xB1 text");
    asValues.fields = awkwardFields;
    // The mask lists "photos", which is not among the fields, and a name with both a dot and a
    // backtick; the expected paths come from the same quotedFieldPath.
    asValues.updateMask = QStringList{QString::fromUtf8("t\"i\\tle\n"), QStringLiteral("n"), QStringLiteral("m"),
                                      QStringLiteral("photos"), QStringLiteral("odd.name`x")};
    asValues.exists = false;
    asValues.transforms = {FieldTransform{QStringLiteral("syncedAt"), FieldTransform::Kind::requestTime},
                           FieldTransform{QStringLiteral("ids"), FieldTransform::Kind::appendMissingElements,
                                          json::array({{{"stringValue", "p"}}})}};
    // asText is the same write with its fields given only as ready JSON text in encodedFields; the
    // reference takes fields from sentFields() for both, so both must come out the same.
    Write asText = asValues;
    asText.fields = json::object();
    asText.encodedFields = QByteArray::fromStdString(awkwardFields.dump());
    // plain has no mask, no transforms and no exists, so only its update object is expected.
    Write plain;
    plain.path = QStringLiteral("users/u/settings/preferences");
    Write remove;
    remove.kind = Write::Kind::remove;
    remove.path = QStringLiteral("users/u/bookmarks/b1");
    remove.exists = true;

    const QList<Write> writes{asValues, asText, plain, remove};
    json expected{{"writes", json::array()}};
    for (const Write& write : writes) expected["writes"].push_back(referenceWrite(write));
    transport->answer(200, json{{"writeResults", json::array()}});
    await(store->commit(writes));
    ASSERT_EQ(transport->requests.size(), 1u);
    // The body is compared as a string, so any difference in key order, spacing or escaping fails
    // here.
    EXPECT_EQ(transport->requests[0].body.toStdString(), expected.dump());
}

TEST_F(StoreFixture, ListFollowsPageTokensAndSkipsMalformedDocuments) {
    const std::string prefix = "projects/p/databases/(default)/documents/users/u/notes/";
    // The first page holds one good document, one whose name lies outside the listed collection
    // and one whose fields are not an object; only the first is kept.
    transport->answer(
        200, json{{"documents", json::array({{{"name", prefix + "a"}, {"fields", {{"t", {{"stringValue", "a"}}}}}},
                                             {{"name", "elsewhere/b"}},
                                             {{"name", prefix + "c"}, {"fields", "not a map"}}})},
                  {"nextPageToken", "x+y/z="}});
    // The second page has no nextPageToken, so listing stops after two requests; its document
    // without fields gets an empty object.
    transport->answer(
        200, json{{"documents", json::array({{{"name", prefix + "d"}, {"updateTime", "2024-01-01T00:00:00Z"}}})}});
    auto docs = await(store->list(QStringLiteral("users/u/notes")));
    ASSERT_EQ(docs.size(), 2);
    EXPECT_EQ(docs[0].path, QStringLiteral("users/u/notes/a"));
    EXPECT_EQ(docs[1].path, QStringLiteral("users/u/notes/d"));
    EXPECT_TRUE(docs[1].fields.is_object() && docs[1].fields.empty());
    ASSERT_EQ(transport->requests.size(), 2u);
    // The token comes back unchanged: its "+" is not turned into a blank.
    EXPECT_EQ(QUrlQuery(transport->requests[1].url).queryItemValue(QStringLiteral("pageToken"), QUrl::FullyDecoded),
              QStringLiteral("x+y/z="));
}

TEST_F(StoreFixture, PathsAreCheckedAndEncodedSegmentBySegment) {
    // Each malformed path is refused with CloudError before any request is made.
    for (const char* bad : {"", "users//x", "users/../admins/x", "users/./x", "/users/x", "users/x/", "__name__/x"}) {
        EXPECT_THROW(await(store->get(QString::fromLatin1(bad))), CloudError) << bad;
    }
    EXPECT_TRUE(transport->requests.empty());
    // A 404 makes get return an empty result rather than throw.
    transport->answer(404, restError(404, "NOT_FOUND", "missing"));
    EXPECT_FALSE(await(store->get(QStringLiteral("users/u/readingMarks/gen:1?x#y"))));
    // Each segment is percent-encoded on its own, so ':', '?' and '#' in the last segment stay
    // part of the document name instead of starting a query or a fragment.
    EXPECT_EQ(
        transport->requests[0].url.toString(QUrl::FullyEncoded),
        QStringLiteral(
            "http://127.0.0.1:1/v1/projects/p/databases/(default)/documents/users/u/readingMarks/gen%3A1%3Fx%23y"));
}

TEST_F(StoreFixture, RefusalsCarryTheServiceStatusAndALapsedTokenIsRenewedOnce) {
    // The 401 makes the store ask for a forced token and retry; the retry's 200 answers the get.
    transport->answer(401, restError(401, "UNAUTHENTICATED", "expired"));
    transport->answer(200, json{{"name", "projects/p/databases/(default)/documents/users/u"}});
    EXPECT_TRUE(await(store->get(QStringLiteral("users/u"))));
    // One normal and one forced token request: the token is renewed once and not again.
    EXPECT_EQ(tokenRequests, (std::vector<bool>{false, true}));
    EXPECT_EQ(header(transport->requests[1], "Authorization"), QByteArray("Bearer fresh"));

    // A 403 surfaces as CloudError whose code is the status text of the error body.
    transport->answer(403, restError(403, "PERMISSION_DENIED", "no"));
    try {
        await(store->get(QStringLiteral("users/other")));
        ADD_FAILURE() << "a refused read succeeded";
    } catch (const CloudError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("PERMISSION_DENIED"));
    }
    // A 500 whose body is a bare JSON string rather than an error object still ends in CloudError.
    transport->answer(500, json("not json"));
    EXPECT_THROW(await(store->commit({Write{Write::Kind::remove, QStringLiteral("users/u")}})), CloudError);
    // 501 writes in one commit also end in CloudError.
    QList<Write> tooMany(501, Write{Write::Kind::remove, QStringLiteral("users/u")});
    EXPECT_THROW(await(store->commit(tooMany)), CloudError);
}

TEST(AuthErrorCodes, RestMessagesMapToClientCodes) {
    const struct {
        const char* rest;
        const char* code;
    } rows[] = {
        {"EMAIL_EXISTS", "email-already-in-use"},
        {"EMAIL_NOT_FOUND", "user-not-found"},
        {"INVALID_PASSWORD", "wrong-password"},
        {"INVALID_LOGIN_CREDENTIALS", "invalid-credential"},
        {"WEAK_PASSWORD : Password should be at least 6 characters", "weak-password"},
        {"INVALID_EMAIL", "invalid-email"},
        {"TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily disabled", "too-many-requests"},
        {"CREDENTIAL_TOO_OLD_LOGIN_AGAIN", "requires-recent-login"},
        {"FEDERATED_USER_ID_ALREADY_LINKED", "credential-already-in-use"},
        {"OPERATION_NOT_ALLOWED", "operation-not-allowed"},
        {"SOMETHING_NEW", "something-new"},
        {"", "internal-error"},
    };
    // Only the part before " : " counts; an unknown message becomes lower case with underscores
    // turned into hyphens, as SOMETHING_NEW gives something-new, and an empty one gives
    // internal-error.
    for (const auto& row : rows)
        EXPECT_EQ(authCodeForRestError(QString::fromLatin1(row.rest)), QString::fromLatin1(row.code)) << row.rest;
}

// The keyring is in memory, so a second client built on it can be checked for what the first one
// stored.
struct AuthFixture : ::testing::Test {
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
    std::shared_ptr<MemoryKeyring> keyring = std::make_shared<MemoryKeyring>();
    RestAuthClient client{
        AuthEndpoints::emulator(QStringLiteral("127.0.0.1:1"), QStringLiteral("AIzaSECRETKEY"), QStringLiteral("p")),
        transport, keyring};

    // Builds a token-shaped string of three dot-separated parts: a fixed first part, the claims
    // JSON base64url-encoded without padding, and an empty last part.
    static QString jwt(const json& claims) {
        return QStringLiteral("e30.") +
               QString::fromLatin1(QByteArray::fromStdString(claims.dump())
                                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
               QStringLiteral(".");
    }
    // Queues two answers in order: the token answer, then an account lookup holding the given user
    // fields with localId set to uid.
    void answerSignIn(const char* uid, const QString& idToken, const char* refresh, json user) {
        transport->answer(200, json{{"localId", uid},
                                    {"idToken", idToken.toStdString()},
                                    {"refreshToken", refresh},
                                    {"expiresIn", "3600"}});
        user["localId"] = uid;
        transport->answer(200, json{{"users", json::array({user})}});
    }
};

TEST_F(AuthFixture, SignInKeepsTheSessionInTheKeyringAndARestartRefreshesIt) {
    answerSignIn("u1", jwt({{"auth_time", 1700000000}}), "refresh-1",
                 json{{"email", "a@b.test"},
                      {"emailVerified", true},
                      {"providerUserInfo", json::array({{{"providerId", "password"}}})}});
    auto result = await(client.signInWithEmail(QStringLiteral("a@b.test"), QStringLiteral("pw-123456")));
    EXPECT_EQ(result.user.uid, QStringLiteral("u1"));
    EXPECT_FALSE(result.user.isAnonymous);
    // authTime comes from the auth_time claim inside the id token built by jwt.
    EXPECT_EQ(result.user.authTime, 1700000000);
    EXPECT_EQ(transport->requests[0].url.path(),
              QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword"));
    // The keyring entry under keyringKey holds the refresh token.
    ASSERT_TRUE(keyring->values().contains(client.keyringKey()));
    EXPECT_TRUE(keyring->values().value(client.keyringKey()).contains(QStringLiteral("refresh-1")));

    // A second client, built with another key argument but the same keyring, finds the stored
    // session.
    RestAuthClient restarted{
        AuthEndpoints::emulator(QStringLiteral("127.0.0.1:1"), QStringLiteral("k"), QStringLiteral("p")), transport,
        keyring};
    await(restarted.restoreSession());
    ASSERT_TRUE(restarted.currentUser());  // known offline, before any call
    EXPECT_EQ(restarted.currentUser()->email, QStringLiteral("a@b.test"));
    transport->requests.clear();
    transport->answer(200, json{{"id_token", "token-2"}, {"refresh_token", "refresh-1"}, {"expires_in", "3600"}});
    // The refresh goes to the token endpoint and its id_token is returned; with expires_in at 3600
    // the second call reuses it.
    EXPECT_EQ(await(restarted.idToken()), QStringLiteral("token-2"));
    EXPECT_EQ(await(restarted.idToken()), QStringLiteral("token-2"));  // still fresh: no second call
    ASSERT_EQ(transport->requests.size(), 1u);
    EXPECT_EQ(transport->requests[0].url.path(), QStringLiteral("/securetoken.googleapis.com/v1/token"));
}

TEST_F(AuthFixture, ASessionEndedElsewhereIsOverATurnedOffOneComesBackAndANetworkFailureKeepsIt) {
    answerSignIn("u1", jwt(json::object()), "refresh-1", json::object());
    await(client.signInAnonymously());
    // Offline: the refresh fails, the session stays for the next try.
    EXPECT_THROW(await(client.idToken(true)), AuthError);
    EXPECT_TRUE(client.currentUser());
    EXPECT_TRUE(keyring->values().contains(client.keyringKey()));
    // The account was deleted, or turned off, on another device: the session is over either way,
    // and the code tells which. A turned-off account's session is kept for when it is on again.
    const struct {
        const char* answer;
        const char* code;
        bool kept;
    } ends[] = {{"USER_NOT_FOUND", "user-not-found", false}, {"USER_DISABLED", "user-disabled", true}};
    // The first row ends the session and removes the keyring entry; the second row therefore signs
    // in again first, and its turned-off end keeps the entry.
    for (const auto& [answer, code, kept] : ends) {
        SCOPED_TRACE(answer);
        if (!client.currentUser()) {
            answerSignIn("u1", jwt(json::object()), "refresh-1", json::object());
            await(client.signInAnonymously());
        }
        QSignalSpy ended(&client, &AuthClient::sessionEnded);
        transport->answer(400, restError(400, "INVALID_ARGUMENT", answer));
        EXPECT_THROW(await(client.idToken(true)), AuthError);
        EXPECT_FALSE(client.currentUser());
        EXPECT_EQ(keyring->values().contains(client.keyringKey()), kept);
        ASSERT_EQ(ended.count(), 1);
        // sessionEnded carries the uid first and the client code second.
        EXPECT_EQ(ended[0][0].toString(), QStringLiteral("u1"));
        EXPECT_EQ(ended[0][1].toString(), QString::fromLatin1(code));
    }
    // Still off at the next try: nothing changes. On again: the same session signs back in.
    transport->answer(400, restError(400, "INVALID_ARGUMENT", "USER_DISABLED"));
    EXPECT_FALSE(await(client.resumeTurnedOffSession()));
    EXPECT_FALSE(client.currentUser());
    // This time the token call succeeds, so the kept session comes back under the same uid and its
    // new token is returned without another request.
    transport->answer(200, json{{"id_token", "token-2"}, {"refresh_token", "refresh-2"}, {"expires_in", "3600"}});
    EXPECT_TRUE(await(client.resumeTurnedOffSession()));
    ASSERT_TRUE(client.currentUser());
    EXPECT_EQ(client.currentUser()->uid, QStringLiteral("u1"));
    EXPECT_EQ(await(client.idToken()), QStringLiteral("token-2"));
    EXPECT_FALSE(await(client.resumeTurnedOffSession())) << "nothing is kept aside any more";
}

TEST_F(AuthFixture, NoKeyPasswordOrTokenReachesTheLog) {
    // The handler is a captureless lambda, which qInstallMessageHandler needs as a plain function
    // pointer, so the lines are gathered in a static list.
    static QStringList lines;
    lines.clear();
    // Debug output is switched on so that the fullest logging is checked.
    QLoggingCategory::setFilterRules(QStringLiteral("velorin.debug=true"));
    auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { lines << m; });
    answerSignIn("u1", QStringLiteral("ID-TOKEN-SECRET"), "REFRESH-SECRET", json::object());
    await(client.signInAnonymously());
    transport->answer(400, restError(400, "INVALID_ARGUMENT", "INVALID_PASSWORD"));
    EXPECT_THROW(await(client.signInWithEmail(QStringLiteral("a@b.test"), QStringLiteral("PASSWORD-SECRET"))),
                 AuthError);
    // With no answer the transport fails: a network failure carries the client code.
    try {
        await(client.sendPasswordResetEmail(QStringLiteral("a@b.test")));
    } catch (const AuthError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("network-request-failed"));
    }
    // The old handler and filter rules are put back before the checks.
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    // Some lines must have been logged, or the loop below would pass on nothing.
    EXPECT_FALSE(lines.isEmpty());
    for (const QString& line : lines)
        for (const char* secret : {"AIzaSECRETKEY", "PASSWORD-SECRET", "ID-TOKEN-SECRET", "REFRESH-SECRET"})
            EXPECT_FALSE(line.contains(QLatin1String(secret))) << line.toStdString();
}

TEST_F(AuthFixture, ATakenGoogleCredentialComesBackWithTheOtherAccountsCredential) {
    answerSignIn("anon", jwt(json::object()), "r", json::object());
    await(client.signInAnonymously());
    // The answer has status 200, yet its errorMessage makes the link fail.
    transport->answer(200, json{{"errorMessage", "FEDERATED_USER_ID_ALREADY_LINKED"},
                                {"providerId", "google.com"},
                                {"oauthIdToken", "other-id-token"}});
    try {
        await(client.linkWithCredential(IdpCredential{QStringLiteral("google.com"), QStringLiteral("mine"), {}}));
        ADD_FAILURE() << "a taken credential linked";
    } catch (const AuthError& e) {
        // The error carries the other account's credential, taken from the answer's oauthIdToken.
        EXPECT_EQ(e.code(), QStringLiteral("credential-already-in-use"));
        ASSERT_TRUE(e.credential());
        EXPECT_EQ(e.credential()->idToken, QStringLiteral("other-id-token"));
    }
    // The link failed, so the current user is still the anonymous one.
    EXPECT_EQ(client.currentUser()->uid, QStringLiteral("anon"));
}

}  // namespace
}  // namespace velorin
