/*
 * Reads and writes the single version-configuration document through a document store that a
 * source function supplies, and turns every failure into an AppError instead of letting it escape.
 * defaultDocumentStore takes the first app of the cloud-core plugin. read, fetch and save each ask
 * the source for a store again on every call.
 */
#include "services/version_config_store.h"

#include "app_platform.h"
#include "platform/cloud_core.h"
#include "platform/document_store.h"
#include "platform/log.h"

namespace velorin {

namespace {

const QString kVersionsPath = QStringLiteral("app_config/versions");

}  // namespace

std::shared_ptr<platform::DocumentStore> defaultDocumentStore() {
    try {
        auto core = platformRegistry().get<platform::CloudCore>(platform::PluginKind::CloudCore);
        if (!core) return nullptr;
        const auto apps = core->apps();
        // With several cloud apps, only the first one's store is used.
        return apps.isEmpty() ? nullptr : apps.first()->firestore;
    } catch (const std::logic_error&) {
        return nullptr;  // no registry: a test or a program without the cloud
    }
}

AppError cloudFailure(const std::exception& e) {
    // An AppError passes through unchanged, which keeps intact the format errors that
    // VersionConfig::fromFields throws when read catches them.
    if (const auto* app = dynamic_cast<const AppError*>(&e)) return *app;
    if (const auto* cloud = dynamic_cast<const platform::CloudError*>(&e)) {
        const QString& code = cloud->code();
        // Cloud codes other than those listed stay network. Exceptions that are not cloud errors
        // also become network, but they carry no code.
        ErrorKind kind = ErrorKind::network;
        if (code == QLatin1String("PERMISSION_DENIED") || code == QLatin1String("UNAUTHENTICATED"))
            kind = ErrorKind::auth;
        else if (code == QLatin1String("timeout") || code == QLatin1String("DEADLINE_EXCEEDED"))
            kind = ErrorKind::timeout;
        else if (code == QLatin1String("NOT_FOUND"))
            kind = ErrorKind::notFound;
        return AppError(kind, e.what(), code);
    }
    return AppError(ErrorKind::network, e.what());
}

QCoro::Task<std::variant<VersionConfig, AppError>> VersionConfigStore::read() const {
    const auto store = _source();
    if (!store) co_return AppError(ErrorKind::network, "no cloud app", kCloudNotConfigured);
    std::optional<AppError> failure;
    try {
        const std::optional<platform::Document> document = co_await store->get(kVersionsPath);
        // A missing document is not an error; it gives the empty configuration.
        co_return document ? VersionConfig::fromFields(document->fields) : VersionConfig::empty();
    } catch (const std::exception& e) {
        failure = cloudFailure(e);
    }
    qCWarning(velorinLog).noquote() << "Version config read skipped:" << failure->what();
    co_return *failure;
}

QCoro::Task<std::optional<VersionConfig>> VersionConfigStore::fetch() const {
    auto result = co_await read();
    // read has already logged the failure, so it is dropped here.
    if (auto* config = std::get_if<VersionConfig>(&result)) co_return *config;
    co_return std::nullopt;
}

QCoro::Task<std::optional<AppError>> VersionConfigStore::save(VersionConfig config) const {
    const auto store = _source();
    if (!store) co_return AppError(ErrorKind::network, "no cloud app", kCloudNotConfigured);
    std::optional<AppError> failure;
    try {
        // A plain set: no update mask, so every key not written disappears.
        platform::Write write;
        write.path = kVersionsPath;
        write.fields = config.toFields();
        const QList<platform::Write> writes{write};
        // The document goes out as one write in one commit, and failure stays unset when the
        // commit succeeds.
        co_await store->commit(writes);
    } catch (const std::exception& e) {
        failure = cloudFailure(e);
    }
    if (failure) qCWarning(velorinLog).noquote() << "Version config write failed:" << failure->what();
    co_return failure;
}

}  // namespace velorin
