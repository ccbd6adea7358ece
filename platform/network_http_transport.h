#pragma once
// HTTP/1.1 through Qt's network access manager, one bounded wait per request.
#include <memory>

#include "platform/export.h"
#include "platform/http_transport.h"

class QNetworkAccessManager;

namespace velorin::platform {

class VELORIN_PLATFORM_EXPORT NetworkHttpTransport : public HttpTransport {
public:
    NetworkHttpTransport();
    ~NetworkHttpTransport() override;
    QCoro::Task<HttpResponse> send(HttpRequest request, std::chrono::milliseconds timeout) override;

private:
    std::unique_ptr<QNetworkAccessManager> _manager;
};

}  // namespace velorin::platform
