#pragma once
// HTTP/1.1 through Qt's network access manager, one bounded wait per request. A GET, whose answer
// may be large, goes on a connection of its own that is read as the answer arrives.
#include <memory>
#include <unordered_set>

#include "platform/export.h"
#include "platform/http_transport.h"

class QNetworkAccessManager;

namespace velorin::platform {

namespace detail {
class ReplyWait;
}

class VELORIN_PLATFORM_EXPORT NetworkHttpTransport : public HttpTransport {
public:
    // A stored document is at most 1 MiB; its REST form with room to spare.
    static constexpr qint64 kDefaultMaxReplyBytes = 8 * 1024 * 1024;

    // What a GET's socket buffers before the server is held back.
    static constexpr qint64 kSocketBufferBytes = 64 * 1024;

    explicit NetworkHttpTransport(qint64 maxReplyBytes = kDefaultMaxReplyBytes);
    // Ends every request in flight with OwnerGone before its reply goes.
    ~NetworkHttpTransport() override;
    // Throws CloudError "reply-too-large" when the answer's body would pass the cap.
    QCoro::Task<HttpResponse> send(HttpRequest request, std::chrono::milliseconds timeout) override;
    // The most bytes one GET has held at once while its answer came (socket buffer and body).
    qint64 peakHeldBytes() const { return _peakHeldBytes; }

private:
    // Replaced after a request ran out of time: connections that a stalled server left behind can
    // hold every slot of the old manager, so that later requests would never be sent. The old one
    // goes once its last request has ended.
    std::shared_ptr<QNetworkAccessManager> _manager;
    qint64 _maxReplyBytes;
    // The waits of the requests in flight.
    std::unordered_set<detail::ReplyWait*> _waits;
    bool _closing = false;
    qint64 _peakHeldBytes = 0;
};

}  // namespace velorin::platform
