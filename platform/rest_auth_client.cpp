/*
 * Signs a user in to a REST sign-in service and keeps their session. Operations build a JSON body
 * and send it through `_call`, which adds the API key, awaits the transport through `_requests`
 * and turns refusals into AuthError codes. Sign-ins go through `_signIn`: it builds a new Session,
 * `_lookup` fills in the user's details, `_persist` writes the refresh token and user to the
 * keyring, and `userChanged` is emitted. `idToken` hands out the current ID token and shares one
 * `_refreshToken` call among all concurrent callers through a Refresh record. A refresh refused
 * with "user-disabled" moves the session to `_turnedOff`, from which `resumeTurnedOffSession` can
 * bring it back; other ending codes drop it through `_forget`.
 */
#include "platform/rest_auth_client.h"

#include <QDateTime>
#include <QUrlQuery>
#include <coroutine>
#include <utility>
#include <vector>

#include "platform/log.h"
#include "platform/reply_json.h"

namespace velorin::platform {

using json = nlohmann::ordered_json;

namespace {

std::string s(const QString& value) { return value.toStdString(); }
// A value that is not a string (null, number, object) gives an empty QString rather than throwing,
// so this is also used on values whose type was never checked.
QString q(const json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// An answer that does not have the shape the service documents is refused with the code the
// service's own clients give such an answer.
[[noreturn]] void malformed(const char* what) {
    // Always thrown with the code "internal-error"; for example, malformed("expiresIn") carries
    // "the answer's expiresIn is malformed".
    throw AuthError(QStringLiteral("internal-error"), std::string("the answer's ") + what + " is malformed");
}

// A text member: absent or null reads as empty, another type refuses the answer.
QString text(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return QString();
    if (!it->is_string()) malformed(key);
    return q(*it);
}

// The same rule as `text`, for booleans: absent or null reads as false, while a number or a string
// such as "true" refuses the answer.
bool flag(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return false;
    if (!it->is_boolean()) malformed(key);
    return it->get<bool>();
}

// A token's lifetime in seconds, given as a string ("3600") or a number; one hour when absent.
// Anything past a day is no lifetime the service gives, and would overflow the sums made with it.
qint64 lifetime(const json& object, const char* key) {
    constexpr qint64 kLongest = 24 * 3600;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return 3600;
    bool ok = false;
    qint64 value = -1;
    // Unsigned numbers are compared before conversion, so one above the qint64 range cannot wrap
    // into an accepted value. -1 marks refusal, and a float, boolean or other type keeps -1.
    if (it->is_number_unsigned())
        value = it->get<quint64>() <= quint64(kLongest) ? qint64(it->get<quint64>()) : -1;
    else if (it->is_number_integer())
        value = it->get<qint64>();
    else if (it->is_string())
        value = QString::fromStdString(it->get<std::string>()).toLongLong(&ok);
    // For example, "7200" parses with ok set and passes; "86401" or -5 fails the range; "1h"
    // leaves ok false. Each of these is refused.
    if ((it->is_string() && !ok) || value < 0 || value > kLongest) malformed(key);
    return value;
}

// Seconds since the epoch from a token's claim, when it is a whole number of a sane size.
std::optional<qint64> epochSeconds(const json& value) {
    constexpr double kYear9999 = 253402300799.0;
    if (!value.is_number()) return std::nullopt;
    const double seconds = value.get<double>();
    // The negated range test also rejects NaN, and the round trip through qint64 rejects
    // fractions: 1700000000.5 gives nullopt, while 1700000000 passes.
    if (!(seconds >= 0 && seconds <= kYear9999) || seconds != double(qint64(seconds))) return std::nullopt;
    return qint64(seconds);
}

// Wall-clock seconds. `expiresAt` is set from and compared against this, so a clock change moves
// the point at which a token counts as fresh.
qint64 nowSecs() { return QDateTime::currentSecsSinceEpoch(); }

}  // namespace

// Maps the service's message by its first word, cut at the first colon. Known tokens go through
// the table, an empty message becomes "internal-error", and an unknown token is lower-cased with
// underscores turned to hyphens: "SOME_NEW_CODE : detail" gives "some-new-code".
QString authCodeForRestError(const QString& restMessage) {
    // "WEAK_PASSWORD : Password should be at least 6 characters" -> "WEAK_PASSWORD"
    const QString token = restMessage.section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0).trimmed();
    // Built once, on first use; a function-local static is initialised thread-safely in C++.
    static const QHash<QString, QString> codes = {
        {QStringLiteral("EMAIL_EXISTS"), QStringLiteral("email-already-in-use")},
        {QStringLiteral("EMAIL_NOT_FOUND"), QStringLiteral("user-not-found")},
        {QStringLiteral("USER_NOT_FOUND"), QStringLiteral("user-not-found")},
        {QStringLiteral("INVALID_PASSWORD"), QStringLiteral("wrong-password")},
        {QStringLiteral("INVALID_LOGIN_CREDENTIALS"), QStringLiteral("invalid-credential")},
        {QStringLiteral("INVALID_IDP_RESPONSE"), QStringLiteral("invalid-credential")},
        {QStringLiteral("INVALID_EMAIL"), QStringLiteral("invalid-email")},
        {QStringLiteral("MISSING_EMAIL"), QStringLiteral("invalid-email")},
        {QStringLiteral("WEAK_PASSWORD"), QStringLiteral("weak-password")},
        {QStringLiteral("MISSING_PASSWORD"), QStringLiteral("missing-password")},
        {QStringLiteral("USER_DISABLED"), QStringLiteral("user-disabled")},
        {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), QStringLiteral("too-many-requests")},
        {QStringLiteral("OPERATION_NOT_ALLOWED"), QStringLiteral("operation-not-allowed")},
        {QStringLiteral("ADMIN_ONLY_OPERATION"), QStringLiteral("admin-restricted-operation")},
        {QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"), QStringLiteral("requires-recent-login")},
        {QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("user-token-expired")},
        {QStringLiteral("INVALID_ID_TOKEN"), QStringLiteral("invalid-user-token")},
        {QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("invalid-user-token")},
        {QStringLiteral("FEDERATED_USER_ID_ALREADY_LINKED"), QStringLiteral("credential-already-in-use")},
        {QStringLiteral("PROVIDER_ALREADY_LINKED"), QStringLiteral("provider-already-linked")},
        {QStringLiteral("INVALID_API_KEY"), QStringLiteral("invalid-api-key")},
        {QStringLiteral("API"), QStringLiteral("invalid-api-key")},  // "API key not valid. ..."
        {QStringLiteral("QUOTA_EXCEEDED"), QStringLiteral("quota-exceeded")},
    };
    auto it = codes.constFind(token);
    if (it != codes.constEnd()) return *it;
    return token.isEmpty() ? QStringLiteral("internal-error")
                           : token.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

// Decodes the second dot-separated part as unpadded base64url and parses it under the answer depth
// bound. A token without a dot, or a payload that is not a JSON object, yields an empty object, so
// callers can call `find` without checking.
json jwtClaims(const QString& token) {
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() < 2) return json::object();
    const QByteArray payload =
        QByteArray::fromBase64(parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    json claims = parseReplyJson(payload, kAnswerJsonDepth);
    return claims.is_object() ? claims : json::object();
}

// Points both services at the given host over plain HTTP, keeping their path prefixes, so `_call`
// appends "accounts:<method>" or "token" exactly as it does for any endpoint.
AuthEndpoints AuthEndpoints::emulator(const QString& host, QString apiKey, QString projectId) {
    AuthEndpoints e;
    e.apiKey = std::move(apiKey);
    e.projectId = std::move(projectId);
    e.identityToolkit = QUrl(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/").arg(host));
    e.secureToken = QUrl(QStringLiteral("http://%1/securetoken.googleapis.com/v1/").arg(host));
    return e;
}

// The signed-in state. `_session` owns one while someone is signed in, and `_turnedOff` holds one
// kept while its account is disabled.
struct RestAuthClient::Session {
    AuthUser user;
    QString idToken;
    QString refreshToken;
    qint64 expiresAt = 0;  // seconds since the epoch; 0 forces a refresh
};

RestAuthClient::RestAuthClient(AuthEndpoints endpoints, std::shared_ptr<HttpTransport> transport,
                               std::shared_ptr<Keyring> keyring, QObject* parent)
    : AuthClient(parent),
      _endpoints(std::move(endpoints)),
      _transport(std::move(transport)),
      _keyring(std::move(keyring)) {}

// Wakes every coroutine awaiting through `_requests` with OwnerGone while the client still exists,
// so none resumes into a destroyed client.
RestAuthClient::~RestAuthClient() { _requests.cancelAll(); }

// Called after each guarded await. Once `_requests` is cancelled the client may be inside its
// destructor, so the coroutine stops here with OwnerGone instead of reading members.
void RestAuthClient::_checkOpen() const {
    if (_requests.cancelled()) throw OwnerGone{};
}

// One stored session per project: "session/" followed by the project id.
QString RestAuthClient::keyringKey() const { return QStringLiteral("session/") + _endpoints.projectId; }

std::optional<AuthUser> RestAuthClient::currentUser() const {
    if (!_session) return std::nullopt;
    return _session->user;
}

// Throws "no-current-user" when signed out. The reference lasts only until `_session` is replaced,
// so callers copy what they need before awaiting.
const RestAuthClient::Session& RestAuthClient::_requireSession() const {
    if (!_session) throw AuthError(QStringLiteral("no-current-user"), "nobody is signed in");
    return *_session;
}

// One call of the service; the answer's JSON, or AuthError with the mapped code.
QCoro::Task<json> RestAuthClient::_call(QString method, json body) {
    HttpRequest request;
    request.method = "POST";
    // "token" selects the secure-token service at "<base>token". Any other name goes to the
    // identity service: "lookup" becomes "<base>accounts:lookup?key=<apiKey>". `setQuery` replaces
    // any query the base URL carried.
    const bool token = method == QLatin1String("token");
    QUrl url = token ? _endpoints.secureToken : _endpoints.identityToolkit;
    url.setPath(url.path() + (token ? QStringLiteral("token") : QStringLiteral("accounts:") + method));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), _endpoints.apiKey);
    url.setQuery(query);
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QByteArray::fromStdString(body.dump());
    HttpResponse response;
    // The transport's message is held and thrown only after `_checkOpen`, so a client being closed
    // ends with OwnerGone, never with "network-request-failed".
    std::optional<std::string> failure;
    try {
        QCoro::Task<HttpResponse> sending = _transport->send(request, _endpoints.timeout);
        response = co_await _requests.run(std::move(sending));
    } catch (const CloudError& e) {
        failure = e.what();
    }
    // Closing: the caller unwinds without touching the client again.
    _checkOpen();
    if (failure) throw AuthError(QStringLiteral("network-request-failed"), *failure);
    // Parsed whatever the status, since error bodies carry the message. A non-JSON or too-deep
    // body reads as discarded and takes the refusal path.
    json answer = parseReplyJson(response.body, kAnswerJsonDepth);
    // Only a 200 with an object body succeeds. A 200 without an object leaves the message empty,
    // which maps to "internal-error".
    if (response.status == 200 && answer.is_object()) co_return answer;
    QString restMessage;
    // The message is read from {"error": {"message": ...}}; a missing or non-string message stays
    // empty.
    if (answer.is_object() && answer.contains("error") && answer["error"].is_object())
        restMessage = q(answer["error"].value("message", json()));
    qCDebug(velorinLog).noquote() << "Sign-in call" << method << "refused:" << response.status << restMessage;
    // The error text carries only the method and the status, for example "signInWithPassword 400";
    // the service's message goes to the debug log only.
    throw AuthError(authCodeForRestError(restMessage), s(method) + " " + std::to_string(response.status));
}

QCoro::Task<SignInResult> RestAuthClient::_signIn(QString method, json body, bool keepUid) {
    body["returnSecureToken"] = true;
    json answer = co_await _call(method, body);
    // An identity-provider sign-in may answer 200 and still refuse, carrying the other account's
    // credential.
    if (answer.contains("errorMessage")) {
        std::optional<IdpCredential> other;
        if (answer.contains("oauthIdToken") || answer.contains("oauthAccessToken")) {
            const QString provider = text(answer, "providerId");
            other = IdpCredential{provider.isEmpty() ? QStringLiteral("google.com") : provider,
                                  text(answer, "oauthIdToken"), text(answer, "oauthAccessToken")};
        }
        throw AuthError(authCodeForRestError(text(answer, "errorMessage")), s(method), other);
    }
    const QString uid = text(answer, "localId");
    // For linking and re-authentication the answer must name the signed-in account. A different
    // uid, or nobody signed in, is refused before the session is touched.
    if (keepUid && (!_session || _session->user.uid != uid))
        throw AuthError(QStringLiteral("user-mismatch"), "the credential belongs to another account");
    // The new session is built aside and checked whole, and only then replaces `_session`. A
    // refused answer, including an unreadable expiresIn, leaves the old sign-in in place.
    auto session = std::make_unique<Session>();
    session->user.uid = uid;
    session->idToken = text(answer, "idToken");
    session->refreshToken = text(answer, "refreshToken");
    session->expiresAt = nowSecs() + lifetime(answer, "expiresIn");
    if (session->idToken.isEmpty() || session->refreshToken.isEmpty() || uid.isEmpty())
        throw AuthError(QStringLiteral("internal-error"), s(method) + " gave no session");
    // signUp always counts as a new user, whatever isNewUser says; signInWithEmail and the link
    // calls reset the flag to false afterwards.
    const bool isNewUser = flag(answer, "isNewUser") || method == QLatin1String("signUp");
    _session = std::move(session);
    // A fresh sign-in discards any session kept for a disabled account.
    _turnedOff.reset();
    // Order matters: `_lookup` puts the details into the user before `_persist` stores them and
    // before listeners hear `userChanged`.
    co_await _lookup();
    co_await _persist();
    emit userChanged();
    co_return SignInResult{_session->user, isNewUser};
}

QCoro::Task<void> RestAuthClient::_lookup() {
    // The token is copied before awaiting, because `_session` may be replaced while the call is
    // away.
    const QString token = _requireSession().idToken;
    json body{{"idToken", s(token)}};
    json answer = co_await _call(QStringLiteral("lookup"), body);
    // Only the first entry of "users" is read.
    if (!answer.contains("users") || !answer["users"].is_array() || answer["users"].empty())
        throw AuthError(QStringLiteral("user-not-found"), "lookup gave no user");
    const json& u = answer["users"][0];
    if (!u.is_object()) malformed("user");
    // If the user signed out while the call was away, the answer is dropped.
    if (!_session) co_return;
    // Read whole before anything is changed: a refused answer leaves the user as it was.
    const QString localId = text(u, "localId");
    const QString email = text(u, "email");
    const QString displayName = text(u, "displayName");
    const bool emailVerified = flag(u, "emailVerified");
    QStringList providerIds;
    // providerUserInfo may be absent or null, meaning no providers. Otherwise each entry must be
    // an object, and an entry without a providerId adds an empty string.
    if (const auto infos = u.find("providerUserInfo"); infos != u.end() && !infos->is_null()) {
        if (!infos->is_array()) malformed("providerUserInfo");
        for (const json& p : *infos) {
            if (!p.is_object()) malformed("providerUserInfo");
            providerIds << text(p, "providerId");
        }
    }
    std::optional<qint64> authTime;
    // auth_time comes from the ID token's claims, not from the lookup answer. A present but
    // fractional or out-of-range value refuses the whole answer; a missing one keeps the previous
    // authTime.
    const json claims = jwtClaims(_session->idToken);
    if (const auto claim = claims.find("auth_time"); claim != claims.end()) {
        authTime = epochSeconds(*claim);
        if (!authTime) malformed("auth_time");
    }
    AuthUser& user = _session->user;
    // An empty localId keeps the uid taken from the sign-in answer.
    if (!localId.isEmpty()) user.uid = localId;
    // email and displayName become nullopt when absent or null, which is distinct from an empty
    // string; isAnonymous relies on this when it tests whether an email exists.
    user.email = u.contains("email") && u["email"].is_string() ? std::optional<QString>(email) : std::nullopt;
    user.displayName =
        u.contains("displayName") && u["displayName"].is_string() ? std::optional<QString>(displayName) : std::nullopt;
    user.emailVerified = emailVerified;
    user.providerIds = providerIds;
    // An account without any sign-in method is anonymous.
    user.isAnonymous = user.providerIds.isEmpty() && !user.email;
    if (authTime) user.authTime = authTime;
}

QCoro::Task<void> RestAuthClient::_persist() {
    // There is nothing to keep when signed out or without a keyring.
    if (!_session || !_keyring) co_return;
    const AuthUser& u = _session->user;
    // Only the refresh token and the user's details are stored, not the ID token or its expiry, so
    // a restored session starts with expiresAt 0 and refreshes first.
    json stored{{"refreshToken", s(_session->refreshToken)},
                {"uid", s(u.uid)},
                {"email", u.email ? json(s(*u.email)) : json()},
                {"displayName", u.displayName ? json(s(*u.displayName)) : json()},
                {"emailVerified", u.emailVerified},
                {"isAnonymous", u.isAnonymous},
                {"providerIds", json::array()}};
    for (const QString& p : u.providerIds) stored["providerIds"].push_back(s(p));
    if (u.authTime) stored["authTime"] = *u.authTime;
    const QString key = keyringKey();
    const QString value = QString::fromStdString(stored.dump());
    std::optional<std::string> failure;
    // Any std::exception from the keyring is caught, so a failed write never undoes a sign-in that
    // has already replaced `_session`.
    try {
        QCoro::Task<void> writing = _keyring->write(key, value);
        co_await _requests.run(std::move(writing));
    } catch (const std::exception& e) {
        failure = e.what();
    }
    _checkOpen();
    // Without a keyring the session lasts this run only.
    if (failure) qCWarning(velorinLog).noquote() << "Session not kept:" << QString::fromStdString(*failure);
}

QCoro::Task<void> RestAuthClient::_forget() {
    // The session is dropped before the keyring is awaited, so signed-out state is visible at
    // once. Even when removal fails, nobody stays signed in for this run.
    _session.reset();
    _turnedOff.reset();
    if (_keyring) {
        const QString key = keyringKey();
        std::optional<std::string> failure;
        try {
            QCoro::Task<void> removing = _keyring->remove(key);
            co_await _requests.run(std::move(removing));
        } catch (const std::exception& e) {
            failure = e.what();
        }
        _checkOpen();
        if (failure) qCWarning(velorinLog).noquote() << "Session not removed:" << QString::fromStdString(*failure);
    }
    emit userChanged();
}

QCoro::Task<void> RestAuthClient::restoreSession() {
    // Does nothing when someone is already signed in or there is no keyring. A failed read is not
    // caught here and reaches the caller.
    if (!_keyring || _session) co_return;
    const QString key = keyringKey();
    QCoro::Task<std::optional<QString>> reading = _keyring->read(key);
    std::optional<QString> stored = co_await _requests.run(std::move(reading));
    if (!stored) co_return;
    // With no callback and exceptions off, unparsable text yields a discarded value, which the
    // object test below refuses.
    const json v = json::parse(stored->toStdString(), nullptr, false);
    // Only refreshToken and uid are required. Every other member falls back to absent, false or
    // empty when it is missing or of the wrong type.
    if (!v.is_object() || !v.contains("refreshToken") || !v["refreshToken"].is_string() || !v.contains("uid") ||
        !v["uid"].is_string()) {
        qCWarning(velorinLog) << "Stored session unreadable; starting without it";
        co_return;
    }
    auto session = std::make_unique<Session>();
    session->refreshToken = q(v["refreshToken"]);
    AuthUser& u = session->user;
    u.uid = q(v["uid"]);
    if (v.contains("email") && v["email"].is_string()) u.email = q(v["email"]);
    if (v.contains("displayName") && v["displayName"].is_string()) u.displayName = q(v["displayName"]);
    u.emailVerified = v.contains("emailVerified") && v["emailVerified"].is_boolean() && v["emailVerified"].get<bool>();
    u.isAnonymous = v.contains("isAnonymous") && v["isAnonymous"].is_boolean() && v["isAnonymous"].get<bool>();
    if (v.contains("providerIds") && v["providerIds"].is_array())
        for (const json& p : v["providerIds"])
            if (p.is_string()) u.providerIds << q(p);
    // An unreadable authTime gives nullopt rather than refusing the stored session.
    if (v.contains("authTime")) u.authTime = epochSeconds(v["authTime"]);
    _session = std::move(session);  // expiresAt 0: the first token request refreshes
    emit userChanged();
}

// Anonymous sign-in is a signUp with an empty body.
QCoro::Task<SignInResult> RestAuthClient::signInAnonymously() {
    co_return co_await _signIn(QStringLiteral("signUp"), json::object(), false);
}

QCoro::Task<SignInResult> RestAuthClient::createUserWithEmail(QString email, QString password) {
    json body{{"email", s(email)}, {"password", s(password)}};
    co_return co_await _signIn(QStringLiteral("signUp"), body, false);
}

QCoro::Task<SignInResult> RestAuthClient::signInWithEmail(QString email, QString password) {
    json body{{"email", s(email)}, {"password", s(password)}};
    SignInResult result = co_await _signIn(QStringLiteral("signInWithPassword"), body, false);
    // This call is signInWithPassword rather than signUp, so isNewUser is forced false whatever
    // the answer says.
    result.isNewUser = false;
    co_return result;
}

QCoro::Task<void> RestAuthClient::sendPasswordResetEmail(QString email) {
    json body{{"requestType", "PASSWORD_RESET"}, {"email", s(email)}};
    co_await _call(QStringLiteral("sendOobCode"), body);
}

// Linking is an update of the signed-in account carrying its fresh ID token; keepUid makes
// `_signIn` refuse an answer that names another account.
QCoro::Task<SignInResult> RestAuthClient::linkWithEmail(QString email, QString password) {
    const QString token = co_await idToken();
    json body{{"idToken", s(token)}, {"email", s(email)}, {"password", s(password)}};
    SignInResult result = co_await _signIn(QStringLiteral("update"), body, true);
    result.isNewUser = false;
    co_return result;
}

namespace {
// The credential goes form-encoded inside postBody, with only the tokens present: an ID token and
// provider p give "id_token=<token>&providerId=p". returnIdpCredential asks for the clash
// credential that `_signIn` reads.
json idpBody(const IdpCredential& c) {
    QUrlQuery post;
    if (!c.idToken.isEmpty()) post.addQueryItem(QStringLiteral("id_token"), c.idToken);
    if (!c.accessToken.isEmpty()) post.addQueryItem(QStringLiteral("access_token"), c.accessToken);
    post.addQueryItem(QStringLiteral("providerId"), c.providerId);
    return json{{"postBody", s(post.toString(QUrl::FullyEncoded))},
                {"requestUri", "http://localhost"},
                {"returnIdpCredential", true}};
}
}  // namespace

QCoro::Task<SignInResult> RestAuthClient::signInWithCredential(IdpCredential credential) {
    co_return co_await _signIn(QStringLiteral("signInWithIdp"), idpBody(credential), false);
}

// The same as signing in with the credential, except that the current ID token is carried and
// keepUid is set.
QCoro::Task<SignInResult> RestAuthClient::linkWithCredential(IdpCredential credential) {
    const QString token = co_await idToken();
    json body = idpBody(credential);
    body["idToken"] = s(token);
    co_return co_await _signIn(QStringLiteral("signInWithIdp"), body, true);
}

QCoro::Task<void> RestAuthClient::updateDisplayName(QString displayName) {
    const QString token = co_await idToken();
    // The tokens in this answer are not used; `_lookup` re-reads the user so that the stored and
    // emitted details match the service.
    json body{{"idToken", s(token)}, {"displayName", s(displayName)}, {"returnSecureToken", false}};
    co_await _call(QStringLiteral("update"), body);
    co_await _lookup();
    co_await _persist();
    emit userChanged();
}

QCoro::Task<void> RestAuthClient::reload() {
    // The ID token is fetched first, so `_lookup` runs on a token that is not about to lapse.
    co_await idToken();
    co_await _lookup();
    co_await _persist();
    emit userChanged();
}

QCoro::Task<void> RestAuthClient::reauthenticateWithEmail(QString email, QString password) {
    // Checked before any await, so a signed-out caller fails at once; keepUid refuses a password
    // that belongs to another account.
    _requireSession();
    json body{{"email", s(email)}, {"password", s(password)}};
    co_await _signIn(QStringLiteral("signInWithPassword"), body, true);
}

QCoro::Task<void> RestAuthClient::reauthenticateWithCredential(IdpCredential credential) {
    _requireSession();
    co_await _signIn(QStringLiteral("signInWithIdp"), idpBody(credential), true);
}

QCoro::Task<void> RestAuthClient::deleteUser() {
    const QString token = co_await idToken();
    json body{{"idToken", s(token)}};
    co_await _call(QStringLiteral("delete"), body);
    // The local session is forgotten only after the service has confirmed the deletion.
    co_await _forget();
}

// A token refresh and its answer: the token, or what it threw.
struct RestAuthClient::Refresh {
    // The session a refresh belongs to; a caller whose session has another uid starts its own
    // refresh.
    QString uid;
    bool finished = false;
    std::optional<QString> token;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void finish() {
        finished = true;
        // A woken caller may start the next refresh: the list is taken first.
        for (std::coroutine_handle<> waiter : std::exchange(waiters, {})) waiter.resume();
    }
};

namespace {

// `finished` is read when the awaiter is built, so a flight that has already ended resumes without
// suspending. Otherwise the handle joins the waiters that `finish` resumes.
struct AwaitRefresh {
    std::vector<std::coroutine_handle<>>* waiters;
    bool finished;
    bool await_ready() const noexcept { return finished; }
    void await_suspend(std::coroutine_handle<> handle) { waiters->push_back(handle); }
    void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<QString> RestAuthClient::idToken(bool forceRefresh) {
    const Session& current = _requireSession();
    // A token with five minutes left is renewed, so it does not lapse on its way.
    if (!forceRefresh && !current.idToken.isEmpty() && current.expiresAt - nowSecs() > 300) {
        co_return QString(current.idToken);
    }
    // Everyone asking while a refresh of this session is on its way takes its answer, a refusal
    // too: the service is asked once, however many wait.
    if (!_refresh || _refresh->finished || _refresh->uid != current.user.uid) {
        // A finished flight, or one for another user, is replaced; the waiters of the old flight
        // have already been woken by its `finish`.
        _refresh = std::make_shared<Refresh>();
        _refresh->uid = current.user.uid;
        // The returned task is not awaited. The flight holds the Refresh through its shared_ptr
        // and completes it through `finish`.
        _fly(_refresh);
    }
    // The lambda takes the flight by value, so the record outlives any later replacement of
    // `_refresh`. A refusal is rethrown to every waiter alike.
    auto answer = [](std::shared_ptr<Refresh> flight) -> QCoro::Task<QString> {
        AwaitRefresh landing{&flight->waiters, flight->finished};
        co_await landing;
        if (flight->error) std::rethrow_exception(flight->error);
        co_return QString(*flight->token);
    };
    QCoro::Task<QString> waiting = answer(_refresh);
    // Waiting through `_requests` lets the destructor wake this caller with OwnerGone while the
    // refresh itself is still in flight.
    co_return co_await _requests.run(std::move(waiting));
}

QCoro::Task<> RestAuthClient::_fly(std::shared_ptr<Refresh> flight) {
    try {
        QCoro::Task<QString> refreshing = _refreshToken();
        flight->token = co_await std::move(refreshing);
    } catch (...) {
        // OwnerGone among them: the client may be gone, so nothing here touches it.
        flight->error = std::current_exception();
    }
    // Every waiter is woken, whether the refresh gave a token or an error.
    flight->finish();
}

QCoro::Task<QString> RestAuthClient::_refreshToken() {
    const Session& current = _requireSession();
    // The uid is copied so that the checks after the await can tell whether the same user is still
    // signed in.
    const QString uid = current.user.uid;
    json body{{"grant_type", "refresh_token"}, {"refresh_token", s(current.refreshToken)}};
    json answer;
    std::optional<AuthError> refused;
    try {
        answer = co_await _call(QStringLiteral("token"), body);
    } catch (const AuthError& e) {
        refused = e;
    }
    if (refused) {
        // The account was deleted or disabled elsewhere, or the session revoked: it is over.
        static const QStringList ended = {QStringLiteral("user-not-found"), QStringLiteral("user-disabled"),
                                          QStringLiteral("invalid-user-token"), QStringLiteral("user-token-expired")};
        // Only an ending code for the user this refresh began with changes the session, so someone
        // who signed in meanwhile is left alone. The refusal is rethrown to the waiters either
        // way.
        if (ended.contains(refused->code()) && _session && _session->user.uid == uid) {
            if (refused->code() == QLatin1String("user-disabled")) {
                // Signed out, but kept: the same session works again once the account is on.
                _turnedOff = std::move(_session);
                emit userChanged();
            } else {
                co_await _forget();
            }
            // The signal carries the uid and the code, for example (uid, "user-disabled") after
            // the move to `_turnedOff`.
            emit sessionEnded(uid, refused->code());
        }
        throw *refused;
    }
    // If another user, or nobody, is signed in after the call, the token belongs to no current
    // session and is refused.
    if (!_session || _session->user.uid != uid) throw AuthError(QStringLiteral("user-token-expired"), "user changed");
    const QString id = text(answer, "id_token");
    const QString refresh = text(answer, "refresh_token");
    const qint64 expiresAt = nowSecs() + lifetime(answer, "expires_in");
    if (id.isEmpty()) throw AuthError(QStringLiteral("internal-error"), "token refresh gave no token");
    _session->idToken = id;
    // Only a rotated refresh token is written to the keyring; an unchanged or missing one skips
    // the write.
    const bool rotated = !refresh.isEmpty() && refresh != _session->refreshToken;
    if (!refresh.isEmpty()) _session->refreshToken = refresh;
    _session->expiresAt = expiresAt;
    if (rotated) co_await _persist();
    co_return QString(_session->idToken);
}

QCoro::Task<bool> RestAuthClient::resumeTurnedOffSession() {
    // Acts only when nobody is signed in and the session of a disabled account was kept; the
    // result says whether that session came back.
    if (_session || !_turnedOff) co_return false;
    const QString uid = _turnedOff->user.uid;
    // The same grant as `_refreshToken`, sent directly, since `_requireSession` would throw while
    // `_session` is empty.
    json body{{"grant_type", "refresh_token"}, {"refresh_token", s(_turnedOff->refreshToken)}};
    json answer;
    std::optional<QString> refused;
    bool unreadable = false;
    try {
        answer = co_await _call(QStringLiteral("token"), body);
    } catch (const AuthError& e) {
        refused = e.code();
    } catch (const CloudError&) {
        unreadable = true;
    }
    // An answer it cannot read, someone signed in meanwhile, or the kept session went.
    if (unreadable || _session || !_turnedOff || _turnedOff->user.uid != uid) co_return false;
    if (refused) {
        // "user-disabled" is not in this list: an account that is still off keeps its session for
        // a later try, and the call returns false.
        static const QStringList ended = {QStringLiteral("user-not-found"), QStringLiteral("invalid-user-token"),
                                          QStringLiteral("user-token-expired")};
        if (ended.contains(*refused)) {
            // Deleted or revoked while it was off: the session is over for good.
            co_await _forget();
            emit sessionEnded(uid, *refused);
        }
        co_return false;
    }
    QString id;
    QString refresh;
    qint64 expiresAt = 0;
    // A malformed token or lifetime is swallowed here, unlike in `_refreshToken`, so the kept
    // session survives for another try.
    try {
        id = text(answer, "id_token");
        refresh = text(answer, "refresh_token");
        expiresAt = nowSecs() + lifetime(answer, "expires_in");
    } catch (const AuthError&) {
        id.clear();  // a malformed answer: tried again later
    }
    if (id.isEmpty()) co_return false;
    // The kept session becomes current again with the fresh token, and `_persist` rewrites the
    // keyring entry, including any rotated refresh token.
    _session = std::move(_turnedOff);
    _session->idToken = id;
    if (!refresh.isEmpty()) _session->refreshToken = refresh;
    _session->expiresAt = expiresAt;
    co_await _persist();
    emit userChanged();
    co_return true;
}

}  // namespace velorin::platform
