#pragma once
// Read-only access to the packaged assets by their "assets/bible/..." path. Safe to call from
// any thread. Failures throw AssetError.
#include <QByteArray>
#include <QString>
#include <stdexcept>

#include "platform/export.h"

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT AssetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class VELORIN_PLATFORM_EXPORT AssetBundle {
public:
    virtual ~AssetBundle();

    // The asset's bytes; throws AssetError when it is missing, unreadable or the path is refused.
    virtual QByteArray load(const QString& path) const = 0;

    // The asset as UTF-8 text; malformed UTF-8 throws AssetError.
    QString loadString(const QString& path) const;
};

// Strict UTF-8 decoding (no replacement characters); throws AssetError naming the path.
VELORIN_PLATFORM_EXPORT QString decodeUtf8Strict(const QByteArray& bytes, const QString& what);

}  // namespace velorin::platform
