/*
 * Builds and caches named cloud apps, each pairing a REST auth client with a REST document store
 * over the shared transport and keyring. For a new name, initializeApp reads the emulator
 * variables, settles the project id, and builds the auth client before the store so that the
 * store's token source can reach it. apps() returns every app built so far.
 */
#include "platform/rest_cloud_core.h"

#include "platform/rest_auth_client.h"
#include "platform/rest_document_store.h"

namespace velorin::platform {

RestCloudCore::RestCloudCore(std::shared_ptr<HttpTransport> transport, std::shared_ptr<Keyring> keyring)
    : _transport(std::move(transport)), _keyring(std::move(keyring)) {}

std::shared_ptr<CloudApp> RestCloudCore::initializeApp(const QString& name, const CloudOptions& options) {
    // A name seen before returns the cached app as it is; options passed in this call are ignored.
    if (auto existing = _apps.value(name)) return existing;
    auto app = std::make_shared<CloudApp>();
    app->name = name;
    app->options = options;
    const QString authHost = qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST");
    const QString storeHost = qEnvironmentVariable("FIRESTORE_EMULATOR_HOST");
    // Against emulators the project may be named for them (GCLOUD_PROJECT, as their tools do).
    const QString emulatorProject = qEnvironmentVariable("GCLOUD_PROJECT");
    // GCLOUD_PROJECT counts only when at least one emulator host is set; without an emulator it is
    // ignored even if present.
    if ((!authHost.isEmpty() || !storeHost.isEmpty()) && !emulatorProject.isEmpty())
        app->options.projectId = emulatorProject;
    AuthEndpoints auth = authHost.isEmpty() ? AuthEndpoints{options.apiKey, app->options.projectId}
                                            : AuthEndpoints::emulator(authHost, options.apiKey, app->options.projectId);
    auto client = std::make_shared<RestAuthClient>(auth, _transport, _keyring);
    app->auth = client;
    FirestoreEndpoint store = storeHost.isEmpty() ? FirestoreEndpoint{app->options.projectId}
                                                  : FirestoreEndpoint::emulator(storeHost, app->options.projectId);
    // The store asks the app's own client for each call's token; the weak link keeps them apart.
    std::weak_ptr<RestAuthClient> weak = client;
    app->firestore = std::make_shared<RestDocumentStore>(
        store, _transport, [weak](bool force) -> QCoro::Task<std::optional<QString>> {
            // With no live client or no signed-in user this yields nullopt, so the store sends
            // that call without an Authorization header instead of failing.
            auto c = weak.lock();
            if (!c || !c->currentUser()) co_return std::nullopt;
            co_return std::optional<QString>(co_await c->idToken(force));
        });
    _apps.insert(name, app);
    return app;
}

QList<std::shared_ptr<CloudApp>> RestCloudCore::apps() const { return _apps.values(); }

}  // namespace velorin::platform
