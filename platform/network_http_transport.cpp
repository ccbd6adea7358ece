#include "platform/network_http_transport.h"

#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCoroNetworkReply>

#include "platform/cloud_error.h"

namespace velorin::platform {

NetworkHttpTransport::NetworkHttpTransport() : _manager(std::make_unique<QNetworkAccessManager>()) {}
NetworkHttpTransport::~NetworkHttpTransport() = default;

QCoro::Task<HttpResponse> NetworkHttpTransport::send(HttpRequest request, std::chrono::milliseconds timeout) {
    QNetworkRequest req(request.url);
    // The emulators and the REST services both speak HTTP/1.1; HTTP/2 upgrades stall the emulators.
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        _manager->sendCustomRequest(req, request.method, request.body), [](QNetworkReply* r) { r->deleteLater(); });
    const bool finished = co_await qCoro(reply.get()).waitForFinished(timeout);
    if (!finished) {
        reply->abort();
        throw CloudError(QStringLiteral("timeout"), "no answer from " + request.url.host().toStdString());
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        // Only the host goes to the log: the query may carry the API key.
        // The error's own text may quote the address with its key: only the host and the kind go out.
        const char* kind = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
        throw CloudError(QStringLiteral("network"),
                         request.url.host().toStdString() + ": " + (kind ? kind : "unknown network error"));
    }
    co_return HttpResponse{status.toInt(), reply->readAll()};
}

}  // namespace velorin::platform
