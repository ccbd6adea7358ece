#pragma once
// The cloud apps of this process: an app is a set of options plus the clients made for it.
#include <QList>
#include <QString>
#include <memory>

#include "platform/auth_client.h"
#include "platform/document_store.h"
#include "platform/export.h"
#include "platform/plugin_registry.h"

namespace velorin::platform {

struct CloudOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString storageBucket;
    QString bundleId;
};

struct CloudApp {
    QString name;
    CloudOptions options;
    std::shared_ptr<AuthClient> auth;
    std::shared_ptr<DocumentStore> firestore;
};

class VELORIN_PLATFORM_EXPORT CloudCore : public Plugin {
public:
    // Makes the app and its clients; an app of that name that exists already is given as it is.
    virtual std::shared_ptr<CloudApp> initializeApp(const QString& name, const CloudOptions& options) = 0;
    virtual QList<std::shared_ptr<CloudApp>> apps() const = 0;
};

}  // namespace velorin::platform
