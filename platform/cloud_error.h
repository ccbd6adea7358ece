#pragma once
// The one failure type of every cloud client, and the end of a wait whose owner is going.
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

// Ends a wait because the object that made the request is going away (the service, the client,
// the store or the transport). It is neither an answer nor a failure, and on purpose no
// std::exception: no handler that turns failures into results or messages catches it, so it
// unwinds whatever awaited the request up to the code that started the work, which drops it
// (`deliver`, `runGuarded`). Nothing that waited acts on it.
struct OwnerGone {};

}  // namespace velorin::platform
