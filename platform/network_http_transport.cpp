#include "platform/network_http_transport.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#endif
#include <QThreadPool>
#include <QTimer>
#include <mutex>
#include <coroutine>
#include <utility>

#include "platform/cloud_error.h"

namespace velorin::platform {

namespace detail {

// Waits for a reply's end or its timeout, whichever comes first. The first ends the wait and cuts
// the other off, so the coroutine resumes exactly once (aborting the reply afterwards emits
// `finished` again, and a late `finished` must not reach a wait that is over).
class ReplyWait {
public:
    ReplyWait(QNetworkReply* reply, std::chrono::milliseconds timeout, std::unordered_set<ReplyWait*>& registry)
        : _reply(reply), _timeout(timeout), _registry(registry) {}
    ReplyWait(const ReplyWait&) = delete;
    ReplyWait& operator=(const ReplyWait&) = delete;
    ~ReplyWait() {
        _registry.erase(this);
        _cutOff();
        // Never deleted inside its own signal: the coroutine may end while the timer emits.
        if (_timer) _timer->deleteLater();
    }

    bool await_ready() {
        _finished = _reply->isFinished();
        return _finished;
    }
    void await_suspend(std::coroutine_handle<> handle) {
        _handle = handle;
        _registry.insert(this);
        _timer = new QTimer();
        _timer->setSingleShot(true);
        _onFinished = QObject::connect(_reply, &QNetworkReply::finished, [this] { _end(true); });
        _onTimeout = QObject::connect(_timer, &QTimer::timeout, [this] { _end(false); });
        _timer->start(_timeout);
    }
    // True when the reply finished in time.
    bool await_resume() const { return _finished; }
    // Its transport goes: the waiting coroutine resumes now, as for a timeout.
    void cancel() {
        _cancelled = true;
        _end(false);
    }
    bool cancelled() const { return _cancelled; }

private:
    void _cutOff() {
        QObject::disconnect(_onFinished);
        QObject::disconnect(_onTimeout);
        if (_timer) _timer->stop();
    }
    void _end(bool finished) {
        if (!_handle) return;
        _registry.erase(this);
        _cutOff();
        _finished = finished;
        std::exchange(_handle, nullptr).resume();
    }

    QNetworkReply* _reply;
    std::chrono::milliseconds _timeout;
    QTimer* _timer = nullptr;
    QMetaObject::Connection _onFinished;
    QMetaObject::Connection _onTimeout;
    std::unordered_set<ReplyWait*>& _registry;
    std::coroutine_handle<> _handle;
    bool _finished = false;
    bool _cancelled = false;
};

}  // namespace detail

namespace {

using detail::ReplyWait;

// What `co_await` takes: the promise may copy it, so it only points at the wait, which stays put in
// the coroutine's frame.
struct AwaitReply {
    ReplyWait* wait;
    bool await_ready() { return wait->await_ready(); }
    void await_suspend(std::coroutine_handle<> handle) { wait->await_suspend(handle); }
    bool await_resume() const { return wait->await_resume(); }
};

}  // namespace

namespace {

// The first request loads the TLS library and reads the system's certificates (tens of ms). A
// worker does it once, as soon as a transport exists, so no request pays it on the UI thread.
void prepareTlsOnce() {
#if QT_CONFIG(ssl)
    static std::once_flag once;
    std::call_once(once, [] {
        QThreadPool::globalInstance()->start([] { QSslConfiguration::defaultConfiguration(); });
    });
#endif
}

}  // namespace

namespace {

std::shared_ptr<QNetworkAccessManager> newManager() {
    // Never deleted inside a request's own signal: its replies go first, then it. Without an event
    // loop left (a transport that outlives the application) it goes at once.
    return std::shared_ptr<QNetworkAccessManager>(new QNetworkAccessManager(), [](QNetworkAccessManager* m) {
        if (QCoreApplication::instance())
            m->deleteLater();
        else
            delete m;
    });
}

}  // namespace

NetworkHttpTransport::NetworkHttpTransport(qint64 maxReplyBytes) : _manager(newManager()), _maxReplyBytes(maxReplyBytes) {
    prepareTlsOnce();
}
NetworkHttpTransport::~NetworkHttpTransport() {
    _closing = true;
    // Each wait resumes its request, which ends at once (a request started meanwhile is refused).
    while (!_waits.empty()) (*_waits.begin())->cancel();
}

QCoro::Task<HttpResponse> NetworkHttpTransport::send(HttpRequest request, std::chrono::milliseconds timeout) {
    if (_closing) throw CloudError(QStringLiteral("cancelled"), "the transport is closing");
    QNetworkRequest req(request.url);
    // The emulators and the REST services both speak HTTP/1.1; HTTP/2 upgrades stall the emulators.
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);
    // The reply may be gone with its manager by the time the request ends.
    struct ReplyRelease {
        void operator()(QNetworkReply* r) const {
            if (!alive) return;
            r->disconnect();
            r->abort();
            r->deleteLater();
        }
        QPointer<QNetworkReply> alive;
    };
    const std::shared_ptr<QNetworkAccessManager> manager = _manager;
    QNetworkReply* sent = manager->sendCustomRequest(req, request.method, request.body);
    std::unique_ptr<QNetworkReply, ReplyRelease> reply(sent, ReplyRelease{QPointer<QNetworkReply>(sent)});
    // A reply past the cap is cut off as soon as its size shows (announced or received).
    auto tooLarge = std::make_shared<bool>(false);
    const qint64 cap = _maxReplyBytes;
    QNetworkReply* raw = reply.get();
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, cap, tooLarge](qint64 received, qint64 total) {
        if (*tooLarge || (received <= cap && total <= cap)) return;
        *tooLarge = true;
        raw->abort();
    });
    ReplyWait wait(raw, timeout, _waits);
    AwaitReply awaitReply{&wait};
    const bool finished = co_await awaitReply;
    if (wait.cancelled()) throw CloudError(QStringLiteral("cancelled"), "the transport closed");
    if (*tooLarge)
        throw CloudError(QStringLiteral("reply-too-large"), "the answer from " + request.url.host().toStdString() +
                                                                " is larger than " + std::to_string(cap) + " bytes");
    if (!finished) {
        if (_manager == manager) _manager = newManager();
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
