/*
 * Defines the cloud error constructors, the out-of-line destructors of HttpTransport and Keyring,
 * and an in-memory keyring whose coroutines finish without suspending.
 */
#include "platform/cloud_error.h"

#include "platform/auth_client.h"
#include "platform/http_transport.h"
#include "platform/keyring.h"

namespace velorin::platform {

// With an empty detail the message is the code alone, else "code: detail", such as "NOT_FOUND: no
// such document".
CloudError::CloudError(QString code, const std::string& detail)
    : std::runtime_error(code.toStdString() + (detail.empty() ? std::string() : ": " + detail)),
      _code(std::move(code)) {}

AuthError::AuthError(QString code, const std::string& detail, std::optional<IdpCredential> credential)
    : CloudError(std::move(code), detail), _credential(std::move(credential)) {}

HttpTransport::~HttpTransport() = default;
Keyring::~Keyring() = default;

// A missing key gives nullopt, and a key stored with an empty value still gives that value.
QCoro::Task<std::optional<QString>> MemoryKeyring::read(QString key) {
    auto it = _values.constFind(key);
    if (it == _values.constEnd()) co_return std::nullopt;
    co_return std::optional<QString>(*it);
}

QCoro::Task<void> MemoryKeyring::write(QString key, QString value) {
    _values.insert(key, value);
    co_return;
}

QCoro::Task<void> MemoryKeyring::remove(QString key) {
    _values.remove(key);
    co_return;
}

}  // namespace velorin::platform
