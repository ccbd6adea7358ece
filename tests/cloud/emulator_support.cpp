/*
 * Supports cloud tests that talk to local Auth and Firestore emulators through one shared
 * NetworkHttpTransport. It resolves emulator hosts from the environment with build-time defaults,
 * builds auth clients and document stores with different token sources, and issues administrative
 * REST calls such as resets, account changes, out-of-band codes and password resets. Those calls
 * go through the private call and expectOk pair, which awaits synchronously and throws
 * std::runtime_error on any status but 200. stoppableStoreEmulator finds the Firestore emulator's
 * pid through a pid file and /proc, and reports it only after checking that the process listens on
 * the configured port.
 */
#include "cloud/emulator_support.h"

#include <QFile>
#include <QSet>
#include <QUrl>
#include <stdexcept>
#include <dirent.h>
#include <unistd.h>

#include "support/test_support.h"

namespace velorin::test {

using json = nlohmann::ordered_json;

// A set, non-empty environment variable wins; otherwise the build-time VELORIN_AUTH_EMULATOR_HOST
// is used.
QString authEmulatorHost() {
    const QString host = qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST");
    return host.isEmpty() ? QStringLiteral(VELORIN_AUTH_EMULATOR_HOST) : host;
}

QString storeEmulatorHost() {
    const QString host = qEnvironmentVariable("FIRESTORE_EMULATOR_HOST");
    return host.isEmpty() ? QStringLiteral(VELORIN_FIRESTORE_EMULATOR_HOST) : host;
}

// One function-local static transport, created on first use, serves every client, store and
// helper.
std::shared_ptr<platform::HttpTransport> transport() {
    static auto shared = std::make_shared<platform::NetworkHttpTransport>();
    return shared;
}

namespace {
// Attaches a body with a JSON content type only when the body is not null. owner adds
// "Authorization: Bearer owner". The call blocks through await with a 20 s timeout.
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

// Exactly 200 is required; any other status, even another 2xx, throws with the label and the
// response body.
void expectOk(const platform::HttpResponse& response, const char* what) {
    if (response.status != 200) throw std::runtime_error(std::string(what) + ": " + response.body.toStdString());
}
}  // namespace

// Deletes all accounts, then all documents of emulatorProject. A failure throws, which aborts the
// SetUp that called it.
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
    // A missing keyring is replaced by a fresh MemoryKeyring, so such a client starts with no
    // stored session.
    if (!keyring) keyring = std::make_shared<platform::MemoryKeyring>();
    return std::make_shared<platform::RestAuthClient>(
        platform::AuthEndpoints::emulator(authEmulatorHost(), QStringLiteral("emulator-key"), emulatorProject),
        transport(), keyring);
}

// pageSize becomes the store's list page size. The token callback holds only a weak_ptr, so the
// store does not keep the client alive. It yields nullopt when the client is gone or nobody is
// signed in, and otherwise the client's ID token, refreshed when force is set.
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
    // A null token provider, so requests from this store carry no user token.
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

// Fetches every out-of-band code of the project and keeps those whose "email" equals the address
// exactly, with no trimming. A response without "oobCodes" gives an empty array.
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
    // Uses the public resetPassword endpoint with the emulator API key, not the owner header.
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

// Builds a single field in the Firestore value encoding: ("title", "x") gives {"title":
// {"stringValue": "x"}}.
platform::Fields stringField(const QString& name, const QString& value) {
    return platform::Fields{{name.toStdString(), {{"stringValue", value.toStdString()}}}};
}

namespace {

// The inodes of the sockets that listen on `port` (IPv4 or IPv6), from the kernel's tables.
QSet<QString> listeningInodes(quint16 port) {
    QSet<QString> inodes;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        // A table that cannot be opened, such as tcp6 on a host without IPv6, is skipped.
        if (!file.open(QIODevice::ReadOnly)) continue;
        file.readLine();  // the heading
        while (!file.atEnd()) {
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
            const QStringList fields = QString::fromLatin1(file.readLine()).simplified().split(QLatin1Char(' '));
            // Rows with fewer than ten fields are skipped. State 0A is the kernel's code for a
            // listening socket.
            if (fields.size() < 10 || fields[3] != QLatin1String("0A")) continue;
            bool ok = false;
            // The local address ends in a hex port: "0100007F:1F90" parses to 8080. Field 9 is the
            // socket inode.
            if (fields[1].section(QLatin1Char(':'), -1).toUInt(&ok, 16) == port && ok) inodes.insert(fields[9]);
        }
    }
    return inodes;
}

}  // namespace

// Each failed check returns with whyNot explaining it; pid is set only when every check passes.
EmulatorProcess stoppableStoreEmulator() {
    EmulatorProcess found;
    QString state = qEnvironmentVariable("VELORIN_EMULATOR_STATE_DIR");
    if (state.isEmpty()) state = QStringLiteral(VELORIN_EMULATOR_STATE_DIR);
    const QUrl address(QStringLiteral("http://") + storeEmulatorHost());
    // QUrl gives -1 when the host has no port, which the check below rejects.
    const int port = address.port();
    if (port <= 0) {
        found.whyNot = QStringLiteral("FIRESTORE_EMULATOR_HOST names no port: ") + storeEmulatorHost();
        return found;
    }
    QFile pidFile(state + QStringLiteral("/firestore.pid"));
    if (!pidFile.open(QIODevice::ReadOnly)) {
        found.whyNot = QStringLiteral("no emulator started here: ") + pidFile.fileName() + QStringLiteral(" is missing");
        return found;
    }
    bool ok = false;
    // Rejects an unreadable pid and also 0 and 1, so a damaged pid file can never point at init.
    const qlonglong pid = pidFile.readAll().trimmed().toLongLong(&ok);
    if (!ok || pid <= 1) {
        found.whyNot = pidFile.fileName() + QStringLiteral(" holds no pid");
        return found;
    }
    const QString proc = QStringLiteral("/proc/%1").arg(pid);
    QFile cmdline(proc + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly)) {
        found.whyNot = QStringLiteral("process %1 from %2 is not running").arg(pid).arg(pidFile.fileName());
        return found;
    }
    // The command line is NUL-separated, and one argument must be the Firestore emulator's main
    // class.
    const QList<QByteArray> arguments = cmdline.readAll().split('\0');
    if (!arguments.contains("com.google.cloud.datastore.emulator.firestore.CloudFirestore")) {
        found.whyNot = QStringLiteral("process %1 is not a Firestore emulator").arg(pid);
        return found;
    }
    // The emulator must be the one the tests talk to: one of its sockets listens on that port.
    const QSet<QString> listening = listeningInodes(static_cast<quint16>(port));
    bool listens = false;
    const QByteArray fdDir = QFile::encodeName(proc + QStringLiteral("/fd"));
    // Each descriptor of a socket links to "socket:[inode]".
    if (DIR* dir = ::opendir(fdDir.constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            char buffer[64] = {};
            const QByteArray path = fdDir + '/' + entry->d_name;
            // readlink does not NUL-terminate; the size is passed to fromLatin1 explicitly, and
            // one byte is kept spare. A failed or empty read skips the entry.
            const ssize_t size = ::readlink(path.constData(), buffer, sizeof buffer - 1);
            if (size <= 0) continue;
            const QString target = QString::fromLatin1(buffer, static_cast<int>(size));
            // "socket:[12345]" becomes "12345" through mid(8) and chopped(1), then is matched
            // against the listening inodes.
            if (target.startsWith(QLatin1String("socket:[")) && listening.contains(target.mid(8).chopped(1))) {
                listens = true;
                break;
            }
        }
        ::closedir(dir);
    }
    if (!listens) {
        found.whyNot =
            QStringLiteral("the Firestore emulator %1 does not listen on port %2 of FIRESTORE_EMULATOR_HOST")
                .arg(pid)
                .arg(port);
        return found;
    }
    found.pid = static_cast<pid_t>(pid);
    return found;
}

}  // namespace velorin::test
