#pragma once
// Reads and writes the version document ("app_config/versions") whole, through the document
// store of the default cloud app. No state: each fetch reads again. UI thread; nothing throws:
// failures come back as values and one log line.
#include <QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "models/app_error.h"
#include "services/version_policy.h"

namespace velorin::platform {
class DocumentStore;
}

namespace velorin {

// The document store of the default cloud app, or none when no cloud app was started.
std::shared_ptr<platform::DocumentStore> defaultDocumentStore();

// The code of the failure when no cloud app is there.
inline const QString kCloudNotConfigured = QStringLiteral("not-configured");

// A cloud failure as an AppError whose code is the service's ("PERMISSION_DENIED", "timeout" ...).
AppError cloudFailure(const std::exception& e);

class VersionConfigStore {
public:
    using StoreSource = std::function<std::shared_ptr<platform::DocumentStore>()>;
    explicit VersionConfigStore(StoreSource source = defaultDocumentStore) : _source(std::move(source)) {}

    // The configuration (the empty one when the document does not exist) or why it could not
    // be read. Without a cloud app no request is made.
    QCoro::Task<std::variant<VersionConfig, AppError>> read() const;
    // The same, with a failure as nothing (the launch prompts then show nothing).
    QCoro::Task<std::optional<VersionConfig>> fetch() const;
    // Writes the whole document (keys not in it disappear); nothing on success.
    QCoro::Task<std::optional<AppError>> save(VersionConfig config) const;

private:
    StoreSource _source;
};

}  // namespace velorin
