#pragma once
// The one failure type of every cloud client.
#include <QString>
#include <stdexcept>
#include <string>

#include "platform/export.h"

namespace velorin::platform {

// `code` is the service's error code ("PERMISSION_DENIED", "NOT_FOUND", "email-already-in-use",
// "timeout", "network" ...); the detail goes to the log only and never carries a token or key.
class VELORIN_PLATFORM_EXPORT CloudError : public std::runtime_error {
public:
    CloudError(QString code, const std::string& detail);
    const QString& code() const { return _code; }

private:
    QString _code;
};

}  // namespace velorin::platform
