#pragma once
// Access to the local emulators for the cloud tests: fresh clients, a reset, and the emulators'
// own back doors (the owner token, e-mail verification, out-of-band codes).
#include <QString>
#include <memory>
#include <sys/types.h>
#include <nlohmann/json.hpp>

#include "platform/keyring.h"
#include "platform/network_http_transport.h"
#include "platform/rest_auth_client.h"
#include "platform/rest_document_store.h"

namespace velorin::test {

inline const QString emulatorProject = QStringLiteral("demo-velorin");
// The address the emulator rules treat as the administrator's.
inline const QString emulatorAdminEmail = QStringLiteral("admin@velorin.test");

QString authEmulatorHost();
QString storeEmulatorHost();

std::shared_ptr<platform::HttpTransport> transport();

// Clears every account and document of the project.
void resetEmulators();

std::shared_ptr<platform::RestAuthClient> newAuthClient(std::shared_ptr<platform::Keyring> keyring = nullptr);
// A store that sends the client's ID token (none while nobody is signed in).
std::shared_ptr<platform::RestDocumentStore> storeFor(std::shared_ptr<platform::AuthClient> client, int pageSize = 300);
// A store without any token, and one that passes every access rule.
std::shared_ptr<platform::RestDocumentStore> anonymousStore();
std::shared_ptr<platform::RestDocumentStore> ownerStore();

// Deletes the account on the server, as another device or the console would.
void deleteAccountOnServer(const QString& uid);
// Turns the account off or on again on the server.
void setAccountDisabled(const QString& uid, bool disabled);
// Marks the account's e-mail address verified.
void verifyEmail(const QString& uid);
// The emulator's out-of-band codes sent to an address ("PASSWORD_RESET" ...).
nlohmann::ordered_json oobCodesFor(const QString& email);
// Sets a new password with a reset code.
void resetPassword(const QString& oobCode, const QString& newPassword);
// An ID token that the Auth emulator accepts as Google's.
QString googleIdToken(const QString& subject, const QString& email);

platform::Fields stringField(const QString& name, const QString& value);

// The Firestore emulator process that this run may stop and continue: the one whose pid the
// emulator fixture left in its state folder (VELORIN_EMULATOR_STATE_DIR in the environment, else
// the build's), and only when that process runs the emulator and listens on the port of
// FIRESTORE_EMULATOR_HOST. Otherwise `pid` is 0 and `whyNot` says why.
struct EmulatorProcess {
    pid_t pid = 0;
    QString whyNot;
};
EmulatorProcess stoppableStoreEmulator();

}  // namespace velorin::test
