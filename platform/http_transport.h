#pragma once
// One HTTP exchange for the cloud clients; tests replace it with an in-process fake.
#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QUrl>
#include <chrono>

#include "platform/export.h"

namespace velorin::platform {

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
};

struct HttpResponse {
    int status = 0;  // 0 when no answer came
    QByteArray body;
};

class VELORIN_PLATFORM_EXPORT HttpTransport {
public:
    virtual ~HttpTransport();
    // Throws CloudError "timeout" or "network" when no HTTP answer came in time.
    virtual QCoro::Task<HttpResponse> send(HttpRequest request, std::chrono::milliseconds timeout) = 0;
};

}  // namespace velorin::platform
