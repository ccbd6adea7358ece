#include "cloud/emulator_support.h"

#include <stdexcept>

#include "support/test_support.h"

namespace velorin::test {

using json = nlohmann::ordered_json;

QString authEmulatorHost() {
    const QString host = qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST");
    return host.isEmpty() ? QStringLiteral(VELORIN_AUTH_EMULATOR_HOST) : host;
}

QString storeEmulatorHost() {
    const QString host = qEnvironmentVariable("FIRESTORE_EMULATOR_HOST");
    return host.isEmpty() ? QStringLiteral(VELORIN_FIRESTORE_EMULATOR_HOST) : host;
}

std::shared_ptr<platform::HttpTransport> transport() {
    static auto shared = std::make_shared<platform::NetworkHttpTransport>();
    return shared;
}

namespace {
platform::HttpResponse call(QByteArray method, const QString& url, const json& body = json(), bool owner = false) {
    platform::HttpRequest request;
    request.method = method;
    request.url = QUrl(url);
    if (!body.is_null()) {
        request.body = QByteArray::fromStdString(body.dump());
        request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    }
    if (owner) request.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer owner")));
    return await(transport()->send(request, std::chrono::seconds(20)));
}

void expectOk(const platform::HttpResponse& response, const char* what) {
    if (response.status != 200) throw std::runtime_error(std::string(what) + ": " + response.body.toStdString());
}
}  // namespace

void resetEmulators() {
    expectOk(
        call("DELETE",
             QStringLiteral("http://%1/emulator/v1/projects/%2/accounts").arg(authEmulatorHost(), emulatorProject)),
        "auth reset");
    expectOk(call("DELETE", QStringLiteral("http://%1/emulator/v1/projects/%2/databases/(default)/documents")
                                .arg(storeEmulatorHost(), emulatorProject)),
             "store reset");
}

std::shared_ptr<platform::RestAuthClient> newAuthClient(std::shared_ptr<platform::Keyring> keyring) {
    if (!keyring) keyring = std::make_shared<platform::MemoryKeyring>();
    return std::make_shared<platform::RestAuthClient>(
        platform::AuthEndpoints::emulator(authEmulatorHost(), QStringLiteral("emulator-key"), emulatorProject),
        transport(), keyring);
}

std::shared_ptr<platform::RestDocumentStore> storeFor(std::shared_ptr<platform::AuthClient> client, int pageSize) {
    auto endpoint = platform::FirestoreEndpoint::emulator(storeEmulatorHost(), emulatorProject);
    endpoint.pageSize = pageSize;
    std::weak_ptr<platform::AuthClient> weak = client;
    return std::make_shared<platform::RestDocumentStore>(
        endpoint, transport(), [weak](bool force) -> QCoro::Task<std::optional<QString>> {
            auto c = weak.lock();
            if (!c || !c->currentUser()) co_return std::nullopt;
            co_return std::optional<QString>(co_await c->idToken(force));
        });
}

std::shared_ptr<platform::RestDocumentStore> anonymousStore() {
    return std::make_shared<platform::RestDocumentStore>(
        platform::FirestoreEndpoint::emulator(storeEmulatorHost(), emulatorProject), transport(), nullptr);
}

std::shared_ptr<platform::RestDocumentStore> ownerStore() {
    return std::make_shared<platform::RestDocumentStore>(
        platform::FirestoreEndpoint::emulator(storeEmulatorHost(), emulatorProject), transport(),
        [](bool) -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(QStringLiteral("owner")); });
}

void deleteAccountOnServer(const QString& uid) {
    expectOk(call("POST",
                  QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/projects/%2/accounts:delete")
                      .arg(authEmulatorHost(), emulatorProject),
                  json{{"localId", uid.toStdString()}}, true),
             "delete account");
}

void setAccountDisabled(const QString& uid, bool disabled) {
    expectOk(call("POST",
                  QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/projects/%2/accounts:update")
                      .arg(authEmulatorHost(), emulatorProject),
                  json{{"localId", uid.toStdString()}, {"disableUser", disabled}}, true),
             "disable account");
}

void verifyEmail(const QString& uid) {
    expectOk(call("POST",
                  QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/projects/%2/accounts:update")
                      .arg(authEmulatorHost(), emulatorProject),
                  json{{"localId", uid.toStdString()}, {"emailVerified", true}}, true),
             "verify e-mail");
}

json oobCodesFor(const QString& email) {
    auto response = call(
        "GET", QStringLiteral("http://%1/emulator/v1/projects/%2/oobCodes").arg(authEmulatorHost(), emulatorProject));
    expectOk(response, "oob codes");
    json all = json::parse(response.body.toStdString());
    json mine = json::array();
    for (const json& code : all.value("oobCodes", json::array()))
        if (code.value("email", "") == email.toStdString()) mine.push_back(code);
    return mine;
}

void resetPassword(const QString& oobCode, const QString& newPassword) {
    expectOk(call("POST",
                  QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/accounts:resetPassword?key=emulator-key")
                      .arg(authEmulatorHost()),
                  json{{"oobCode", oobCode.toStdString()}, {"newPassword", newPassword.toStdString()}}),
             "reset password");
}

QString googleIdToken(const QString& subject, const QString& email) {
    // The Auth emulator takes the claims of a Google ID token as plain JSON.
    return QString::fromStdString(
        json{{"sub", subject.toStdString()}, {"email", email.toStdString()}, {"email_verified", true}}.dump());
}

platform::Fields stringField(const QString& name, const QString& value) {
    return platform::Fields{{name.toStdString(), {{"stringValue", value.toStdString()}}}};
}

}  // namespace velorin::test
