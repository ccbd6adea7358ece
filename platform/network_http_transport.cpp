#include "platform/network_http_transport.h"

#include <QCoreApplication>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#include <QSslSocket>
#endif
#include <QTcpSocket>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <coroutine>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/cloud_error.h"

namespace velorin::platform {

namespace detail {

// Waits for a reply's end or its timeout, whichever comes first. The first ends the wait and cuts
// the other off, so the coroutine resumes exactly once (aborting the reply afterwards emits
// `finished` again, and a late `finished` must not reach a wait that is over).
class ReplyWait {
public:
    // `watch` calls its argument once the exchange ends, until the function it returns is called.
    using Watch = std::function<std::function<void()>(std::function<void()>)>;
    ReplyWait(std::function<bool()> ended, Watch watch, std::chrono::milliseconds timeout,
              std::unordered_set<ReplyWait*>& registry)
        : _ended(std::move(ended)), _watch(std::move(watch)), _timeout(timeout), _registry(registry) {}
    ReplyWait(const ReplyWait&) = delete;
    ReplyWait& operator=(const ReplyWait&) = delete;
    ~ReplyWait() {
        _registry.erase(this);
        _cutOff();
        // Never deleted inside its own signal: the coroutine may end while the timer emits.
        // Anywhere else it goes now, as no event loop may run again to take it (a transport
        // taken down as the program ends).
        if (_timer && _timing) _timer->deleteLater();
        else delete _timer;
    }

    bool await_ready() {
        _finished = _ended();
        return _finished;
    }
    void await_suspend(std::coroutine_handle<> handle) {
        _handle = handle;
        _registry.insert(this);
        _timer = new QTimer();
        _timer->setSingleShot(true);
        _unwatch = _watch([this] { _end(true); });
        _onTimeout = QObject::connect(_timer, &QTimer::timeout, [this] {
            _timing = true;
            _end(false);  // the wait may be gone from here on
        });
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
        if (_unwatch) std::exchange(_unwatch, nullptr)();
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

    std::function<bool()> _ended;
    Watch _watch;
    std::function<void()> _unwatch;
    std::chrono::milliseconds _timeout;
    QTimer* _timer = nullptr;
    QMetaObject::Connection _onTimeout;
    std::unordered_set<ReplyWait*>& _registry;
    std::coroutine_handle<> _handle;
    bool _finished = false;
    bool _cancelled = false;
    bool _timing = false;  // its timer's signal is under way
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

// A GET on a connection of its own, read as it arrives. The socket buffers at most
// kSocketBufferBytes, so the server is held back by TCP itself while the body is parsed, and the
// body never grows past the cap whatever its framing: a bound checked only as data piles up in a
// queue that the network code fills faster than it is read does not hold.
class StreamedGet {
public:
    StreamedGet(const HttpRequest& request, qint64 cap, qint64& peakHeld)
        : _host(request.url.host().toStdString()), _cap(cap), _peakHeld(peakHeld) {
        QByteArray head = "GET " + target(request.url) + " HTTP/1.1\r\nHost: " +
                          request.url.authority(QUrl::RemoveUserInfo | QUrl::FullyEncoded).toLatin1() + "\r\n";
        for (const auto& [name, value] : request.headers) {
            if (name.contains('\r') || name.contains('\n') || value.contains('\r') || value.contains('\n')) {
                _fail(QStringLiteral("invalid-argument"), "a header with a line break");
                _ended = true;
                return;
            }
            head += name + ": " + value + "\r\n";
        }
        // One exchange per connection: the end of the answer never waits for a pool's idle timer.
        head += "Connection: close\r\n\r\n";
        const QString scheme = request.url.scheme().toLower();
        if (scheme == QLatin1String("http")) {
            _socket.reset(new QTcpSocket());
            _connect(_socket.get(), head, &QTcpSocket::connected);
            _socket->connectToHost(request.url.host(), quint16(request.url.port(80)));
#if QT_CONFIG(ssl)
        } else if (scheme == QLatin1String("https")) {
            auto* tls = new QSslSocket();
            _socket.reset(tls);
            tls->setPeerVerifyMode(QSslSocket::VerifyPeer);
            QSslConfiguration config = tls->sslConfiguration();
            config.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
            tls->setSslConfiguration(config);
            _connect(tls, head, &QSslSocket::encrypted);
            // Checks the certificate against the host name; any TLS error ends the exchange.
            tls->connectToHostEncrypted(request.url.host(), quint16(request.url.port(443)));
#endif
        } else {
            _fail(QStringLiteral("network"), _host + ": ProtocolUnknownError");
            _ended = true;
        }
    }
    StreamedGet(const StreamedGet&) = delete;
    StreamedGet& operator=(const StreamedGet&) = delete;

    bool ended() const { return _ended; }
    // Calls `ended` once the answer is complete or refused; the return value stops that.
    std::function<void()> watch(std::function<void()> ended) {
        _onEnded = std::move(ended);
        return [this] { _onEnded = nullptr; };
    }
    // The answer once ended; throws its CloudError.
    HttpResponse take() {
        if (_error) throw *_error;
        HttpResponse response{_status, _body};
        return response;
    }

private:
    enum class Stage { status, headers, sized, untilClose, chunkSize, chunkData, chunkEnd, trailers, done };
    enum class Step { more, done, failed };

    // The socket goes at once but is deleted later: it may be inside one of its own signals.
    struct SocketRelease {
        void operator()(QTcpSocket* socket) const {
            socket->disconnect();
            socket->abort();
            socket->deleteLater();
        }
    };

    static QByteArray target(const QUrl& url) {
        QByteArray path = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (!path.startsWith('/')) path.prepend('/');
        return path;
    }

    template <typename Socket>
    void _connect(std::type_identity_t<Socket>* socket, const QByteArray& head, void (Socket::*ready)()) {
        socket->setReadBufferSize(NetworkHttpTransport::kSocketBufferBytes);
        QObject::connect(socket, ready, socket, [socket, head] { socket->write(head); });
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] { _read(false); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { _read(true); });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [this](QAbstractSocket::SocketError error) {
            if (_ended) return;
            if (error == QAbstractSocket::RemoteHostClosedError) return _read(true);
            const char* kind = QMetaEnum::fromType<QAbstractSocket::SocketError>().valueToKey(error);
            _fail(QStringLiteral("network"), _host + ": " + (kind ? kind : "unknown network error"));
            _end();
        });
    }

    // Takes what the socket holds; `closed` when the server has gone. May end the exchange, and
    // with it this object: nothing may follow `_end`.
    void _read(bool closed) {
        if (_ended) return;
        Step step = Step::more;
        while (step == Step::more && _socket->bytesAvailable() > 0) {
            _notePeak();
            _in += _socket->read(_socket->bytesAvailable());
            _notePeak();
            step = _parse();
        }
        if (step == Step::more && closed) {
            if (_stage == Stage::untilClose) {
                _stage = Stage::done;
                step = Step::done;
            } else {
                _fail(QStringLiteral("network"), _host + ": RemoteHostClosedError");
                step = Step::failed;
            }
        }
        if (step != Step::more) _end();
    }

    void _notePeak() {
        const qint64 held = _in.size() + _body.capacity() + _socket->bytesAvailable();
        _peakHeld = std::max(_peakHeld, held);
    }

    Step _malformed() {
        _fail(QStringLiteral("network"), _host + ": ProtocolFailure");
        return Step::failed;
    }
    Step _tooLarge() {
        _fail(QStringLiteral("reply-too-large"),
              "the answer from " + _host + " is larger than " + std::to_string(_cap) + " bytes");
        return Step::failed;
    }

    // Parses what `_in` holds; keeps only an unfinished line.
    Step _parse() {
        qsizetype at = 0;
        Step step = Step::more;
        while (step == Step::more && at < _in.size()) {
            if (_stage == Stage::sized || _stage == Stage::untilClose || _stage == Stage::chunkData) {
                qint64 n = _in.size() - at;
                if (_stage != Stage::untilClose) n = std::min(n, _remaining);
                if (_body.size() + n > _cap) return _tooLarge();
                _append(_in.constData() + at, n);
                at += n;
                _remaining -= n;
                if (_stage == Stage::sized && _remaining == 0) step = _finish();
                if (_stage == Stage::chunkData && _remaining == 0) _stage = Stage::chunkEnd;
                continue;
            }
            const qsizetype eol = _in.indexOf("\r\n", at);
            if (eol < 0) break;
            step = _line(_in.mid(at, eol - at));
            at = eol + 2;
        }
        // The rest is part of a line: too long a line is refused rather than kept.
        _in = _in.mid(at);
        if (step == Step::more && _in.size() > kMaxLineBytes) return _stage <= Stage::headers ? _tooLarge() : _malformed();
        return step;
    }

    Step _line(const QByteArray& line) {
        switch (_stage) {
        case Stage::status: {
            // "HTTP/1.1 200 OK"
            const QList<QByteArray> parts = line.split(' ');
            bool ok = false;
            const int status = parts.value(1).toInt(&ok);
            if (!line.startsWith("HTTP/1.") || parts.size() < 2 || parts[1].size() != 3 || !ok || status < 100)
                return _malformed();
            _status = status;
            _headBytes = 0;
            _contentLength = -1;
            _chunked = false;
            _stage = Stage::headers;
            return Step::more;
        }
        case Stage::headers: {
            _headBytes += line.size();
            if (_headBytes > kMaxHeadBytes) return _tooLarge();
            if (line.isEmpty()) return _startBody();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0 || line.startsWith(' ') || line.startsWith('\t')) return _malformed();
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "transfer-encoding") {
                // Nothing else is asked for: no compression is offered.
                if (value.toLower() != "chunked") return _malformed();
                _chunked = true;
            } else if (name == "content-length") {
                const qint64 length = digits(value, 10, 18);
                if (length < 0 || (_contentLength >= 0 && _contentLength != length)) return _malformed();
                _contentLength = length;
            }
            return Step::more;
        }
        case Stage::chunkSize: {
            // "1a2b;extension"
            const qsizetype semicolon = line.indexOf(';');
            const qint64 size = digits((semicolon < 0 ? line : line.left(semicolon)).trimmed(), 16, 15);
            if (size < 0) return _malformed();
            if (_body.size() + size > _cap) return _tooLarge();
            _remaining = size;
            _stage = size == 0 ? Stage::trailers : Stage::chunkData;
            return Step::more;
        }
        case Stage::chunkEnd:
            if (!line.isEmpty()) return _malformed();
            _stage = Stage::chunkSize;
            return Step::more;
        case Stage::trailers:
            _headBytes += line.size();
            if (_headBytes > kMaxHeadBytes) return _tooLarge();
            return line.isEmpty() ? _finish() : Step::more;
        default:
            return Step::more;
        }
    }

    Step _startBody() {
        // Interim answers ("100 Continue") come before the real one.
        if (_status < 200) {
            if (_status == 101) return _malformed();
            _stage = Stage::status;
            return Step::more;
        }
        if (_status == 204 || _status == 304) return _finish();
        if (_chunked) {
            _stage = Stage::chunkSize;
            return Step::more;
        }
        if (_contentLength < 0) {
            _stage = Stage::untilClose;
            return Step::more;
        }
        if (_contentLength > _cap) return _tooLarge();
        _body.reserve(_contentLength);
        _remaining = _contentLength;
        _stage = Stage::sized;
        return _contentLength == 0 ? _finish() : Step::more;
    }

    Step _finish() {
        _stage = Stage::done;
        return Step::done;
    }

    // Grows the body in steps that never reserve past the cap.
    void _append(const char* data, qint64 n) {
        const qint64 need = _body.size() + n;
        if (need > _body.capacity()) {
            _body.reserve(std::min(_cap, std::max(need, 2 * _body.capacity())));
            // The slice being parsed is still held alongside.
            _notePeak();
        }
        _body.append(data, n);
    }

    // A number in `base` of at most `most` digits; -1 when it is none.
    static qint64 digits(const QByteArray& text, int base, int most) {
        if (text.isEmpty() || text.size() > most) return -1;
        qint64 value = 0;
        for (const char c : text) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                   : -1;
            if (digit < 0) return -1;
            value = value * base + digit;
        }
        return value;
    }

    void _fail(QString code, std::string what) {
        if (!_error) _error.emplace(std::move(code), what);
    }

    // Closes the connection and tells the waiter, which may delete this object.
    void _end() {
        _ended = true;
        _socket.reset();
        if (_onEnded) std::exchange(_onEnded, nullptr)();
    }

    static constexpr qsizetype kMaxLineBytes = 8 * 1024;
    static constexpr qint64 kMaxHeadBytes = 64 * 1024;

    std::string _host;
    qint64 _cap;
    qint64& _peakHeld;
    std::unique_ptr<QTcpSocket, SocketRelease> _socket;
    std::function<void()> _onEnded;
    bool _ended = false;
    std::optional<CloudError> _error;
    Stage _stage = Stage::status;
    QByteArray _in;
    int _status = 0;
    qint64 _headBytes = 0;
    qint64 _contentLength = -1;
    bool _chunked = false;
    qint64 _remaining = 0;
    QByteArray _body;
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
    if (_closing) throw OwnerGone{};
    if (request.method == "GET" && request.body.isEmpty()) {
        // Where a large answer may come: read as it arrives, never past the cap.
        StreamedGet get(request, _maxReplyBytes, _peakHeldBytes);
        auto watchGet = [&get](std::function<void()> ended) { return get.watch(std::move(ended)); };
        ReplyWait wait([&get] { return get.ended(); }, watchGet, timeout, _waits);
        AwaitReply awaitGet{&wait};
        const bool ended = co_await awaitGet;
        if (wait.cancelled()) throw OwnerGone{};
        if (!ended) throw CloudError(QStringLiteral("timeout"), "no answer from " + request.url.host().toStdString());
        co_return get.take();
    }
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
    auto watchReply = [raw](std::function<void()> ended) -> std::function<void()> {
        const QMetaObject::Connection connection = QObject::connect(raw, &QNetworkReply::finished, std::move(ended));
        return [connection] { QObject::disconnect(connection); };
    };
    ReplyWait wait([raw] { return raw->isFinished(); }, watchReply, timeout, _waits);
    AwaitReply awaitReply{&wait};
    const bool finished = co_await awaitReply;
    if (wait.cancelled()) throw OwnerGone{};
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
