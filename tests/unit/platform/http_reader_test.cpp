// A GET's answer read off a server that streams it as fast as the loopback goes, framed every way.
#include <gtest/gtest.h>

#include <QTimer>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <optional>
#include <thread>

#include "platform/cloud_error.h"
#include "platform/network_http_transport.h"
#include "support/test_support.h"

namespace velorin {
namespace {

using namespace velorin::platform;
using test::await;

// A one-answer HTTP server on its own thread: the client's event loop cannot slow it down, so it
// writes as fast as the connection takes. Its script writes through `send`, which fails once the
// client has gone.
class StreamingServer {
public:
    using Send = std::function<bool(const QByteArray&)>;
    using Script = std::function<void(const Send&)>;

    // Binds to the loopback with port zero, so the kernel picks a free port, and starts the
    // serving thread at once; the thread waits for exactly one connection and answers it with the
    // script.
    explicit StreamingServer(Script script) : _script(std::move(script)) {
        _listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The same length is passed back to getsockname, which reads the port the kernel chose
        // into `address`.
        socklen_t size = sizeof(address);
        ::bind(_listener, reinterpret_cast<sockaddr*>(&address), size);
        ::listen(_listener, 1);
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &size);
        _port = ntohs(address.sin_port);
        // Started last, after `_port` is set, so `url()` and `port()` are usable as soon as the
        // constructor returns.
        _thread = std::thread([this] { _serve(); });
    }
    // The thread is joined before the listener closes, so `_serve` never polls a closed
    // descriptor.
    ~StreamingServer() {
        stop();
        ::close(_listener);
    }
    // Ends the answer; gives the request's head as it came.
    QByteArray stop() {
        // Every wait in `_serve` is bounded by a 50 ms slice, so the thread sees this flag and
        // ends within about one slice, even mid-answer.
        _stop = true;
        if (_thread.joinable()) _thread.join();
        // Read only after the join, so the serving thread no longer writes to it.
        return _request;
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/docs?pageSize=300").arg(_port)); }
    quint16 port() const { return _port; }

private:
    void _serve() {
        pollfd waiting{_listener, POLLIN, 0};
        // Polling in slices rather than a blocking accept lets `stop` end a server that no client
        // ever reached.
        while (!_stop && ::poll(&waiting, 1, 50) <= 0) {
        }
        if (_stop) return;
        const int connection = ::accept(_listener, nullptr, nullptr);
        // Send and receive time out after 50 ms, so a blocked call returns with EAGAIN and the
        // loops can check `_stop` again.
        timeval slice{0, 50000};
        ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof slice);
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice);
        // Without Nagle's delay, the tiny writes of the split-answer case leave one by one instead
        // of being merged.
        const int on = 1;
        ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        char in[4096];
        // Only the request head is read; a receive that times out just loops, and a closed peer
        // ends the wait.
        while (!_stop && !_request.contains("\r\n\r\n")) {
            const ssize_t n = ::recv(connection, in, sizeof in, 0);
            if (n > 0) _request.append(in, n);
            if (n == 0) break;
        }
        // Keeps sending after partial writes; a full client buffer (EAGAIN) only waits, while a
        // peer that has gone returns false so endless scripts stop.
        const Send send = [&](const QByteArray& bytes) {
            qsizetype at = 0;
            while (!_stop && at < bytes.size()) {
                // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a
                // SIGPIPE that would end the test process.
                const ssize_t n = ::send(connection, bytes.constData() + at, size_t(bytes.size() - at), MSG_NOSIGNAL);
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
                if (n <= 0) return false;
                at += n;
            }
            return !_stop;
        };
        // The connection is closed when the script returns, which is what ends a body framed only
        // by the close.
        _script(send);
        ::close(connection);
    }

    Script _script;
    int _listener = -1;
    quint16 _port = 0;
    std::atomic<bool> _stop{false};
    QByteArray _request;
    std::thread _thread;
};

// Frames one chunk: size in hex, optional extension, CRLF, data, CRLF; chunk("{}") gives
// "2\r\n{}\r\n".
QByteArray chunk(const QByteArray& data, const QByteArray& extension = {}) {
    return QByteArray::number(data.size(), 16) + extension + "\r\n" + data + "\r\n";
}

// Every framing of an answer, well formed or not, as fast as it comes: the body is exact or the
// request fails with its code, and what the reader holds stays within the cap and one socket buffer.
TEST(HttpReader, AnswersAreReadExactlyAndNeverHeldPastTheCap) {
    // With 64 KiB pieces, an endless answer passes the 1 MiB cap after seventeen of them.
    constexpr qint64 kCap = 1024 * 1024;
    const QByteArray piece(64 * 1024, 'x');
    QByteArray document = "{\"documents\":[";
    for (int i = 0; i < 120; ++i) document += "{\"name\":\"n" + QByteArray::number(i) + "\"},";
    document += "{}]}";
    const QByteArray stated = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ";
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

    const struct {
        const char* name;
        StreamingServer::Script script;
        std::optional<QString> error;  // none: the answer below comes through
        // Status and body are only compared when no error is expected, so failing cases leave them
        // at 0 and empty.
        int status = 200;
        QByteArray body;
    } cases[] = {
        {"an endless chunked answer",
         [&](const StreamingServer::Send& send) {
             if (!send(chunked)) return;
             const QByteArray each = chunk(piece);
             while (send(each)) {
             }
         },
         QStringLiteral("reply-too-large"), 0, {}},
        {"a huge answer in one burst with its length",
         [&](const StreamingServer::Send& send) {
             // The stated length, 4 GiB, is far past the cap.
             if (!send(stated + QByteArray::number(qint64(1) << 32) + "\r\n\r\n")) return;
             while (send(piece)) {
             }
         },
         QStringLiteral("reply-too-large"), 0, {}},
        {"a huge answer until the connection closes",
         [&](const StreamingServer::Send& send) {
             if (!send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
             while (send(piece)) {
             }
         },
         QStringLiteral("reply-too-large"), 0, {}},
        {"chunks that say they are huge",
         [&](const StreamingServer::Send& send) {
             // One good chunk, then a chunk header whose hex size is far past the cap.
             if (send(chunked + chunk("{}") + "fffffffffff\r\n")) send(piece);
         },
         QStringLiteral("reply-too-large"), 0, {}},
        {"a chunked answer split across many writes",
         [&](const StreamingServer::Send& send) {
             QByteArray out = chunked;
             // Chunk sizes vary as 1, 4, 13, 40, 121, 364, 93, …; only the first chunk carries an
             // extension, which the reader must skip.
             for (qsizetype at = 0, size = 1; at < document.size(); at += size, size = size * 3 % 1000 + 1)
                 out += chunk(document.mid(at, size), at == 0 ? ";ext=1" : "");
             // The last chunk has size zero and is followed by a trailer field and the blank line.
             out += "0\r\nX-Trailer: t\r\n\r\n";
             // Seven-byte writes, with a 1 ms pause every twenty of them, cut chunk headers and
             // line ends across reads.
             for (qsizetype at = 0; at < out.size(); at += 7) {
                 if (!send(out.mid(at, 7))) return;
                 if (at % 140 == 0) QThread::msleep(1);
             }
         },
         std::nullopt, 200, document},
        {"an answer with its length after an interim answer",
         [&](const StreamingServer::Send& send) {
             // The reader must skip the interim 100 answer and take the final one that follows on
             // the same connection.
             send("HTTP/1.1 100 Continue\r\n\r\n" + stated + QByteArray::number(document.size()) + "\r\n\r\n" +
                  document);
         },
         std::nullopt, 200, document},
        {"an error status with its body",
         [&](const StreamingServer::Send& send) {
             const QByteArray body = R"({"error":{"status":"NOT_FOUND"}})";
             send("HTTP/1.1 404 Not Found\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
         },
         std::nullopt, 404, R"({"error":{"status":"NOT_FOUND"}})"},
        {"a malformed chunk size",
         [&](const StreamingServer::Send& send) {
             // "zz" is not a hex size.
             if (send(chunked + chunk("{}") + "zz\r\n")) send(piece);
         },
         QStringLiteral("network"), 0, {}},
        {"a chunk without its line end",
         [&](const StreamingServer::Send& send) { send(chunked + "2\r\n{}xx\r\n0\r\n\r\n"); },
         QStringLiteral("network"), 0, {}},
        {"a server that closes in the middle of a stated body",
         [&](const StreamingServer::Send& send) {
             // The connection closes after half of the stated body.
             send(stated + QByteArray::number(document.size()) + "\r\n\r\n" + document.left(document.size() / 2));
         },
         QStringLiteral("network"), 0, {}},
        {"a server that closes in the middle of a chunk",
         [&](const StreamingServer::Send& send) { send(chunked + chunk(document).left(document.size() / 2)); },
         QStringLiteral("network"), 0, {}},
        {"a server that answers no HTTP",
         [&](const StreamingServer::Send& send) { send("SSH-2.0-x\r\n\r\n"); },
         QStringLiteral("network"), 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh transport per case, so `peakHeldBytes` measures that case alone.
        NetworkHttpTransport transport(kCap);
        StreamingServer server(c.script);
        // The UI thread is busy now and then, as it is in the program.
        QTimer busy;
        // A zero-interval timer runs on each pass of the event loop and sleeps 5 ms, so the server
        // outpaces the reader and the socket buffer fills.
        QObject::connect(&busy, &QTimer::timeout, [] { QThread::msleep(5); });
        busy.start(0);
        HttpRequest request;
        request.url = server.url();
        request.headers = {{"Authorization", "Bearer token"}, {"Accept", "application/json"}};
        std::optional<QString> error;
        HttpResponse response;
        try {
            // The long timeout means only the reader's own checks can end the failing cases.
            response = await(transport.send(request, std::chrono::milliseconds(60000)));
        } catch (const CloudError& e) {
            error = e.code();
        }
        busy.stop();
        EXPECT_EQ(error, c.error);
        if (!c.error) {
            EXPECT_EQ(response.status, c.status);
            EXPECT_EQ(response.body, c.body);
        }
        // The body up to the cap, one socket buffer and an unfinished line of at most 8 KiB.
        EXPECT_LE(transport.peakHeldBytes(), kCap + NetworkHttpTransport::kSocketBufferBytes + 8 * 1024);
        // Each case, failing or not, must have read something into the reader.
        EXPECT_GT(transport.peakHeldBytes(), 0);
        // The headers go as the caller gave them, on a connection that is not kept, uncompressed.
        const QByteArray head = server.stop();
        EXPECT_TRUE(head.startsWith("GET /docs?pageSize=300 HTTP/1.1\r\n")) << head.toStdString();
        EXPECT_TRUE(head.contains("\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) + "\r\n"));
        EXPECT_TRUE(head.contains("\r\nAuthorization: Bearer token\r\n"));
        EXPECT_TRUE(head.contains("\r\nAccept: application/json\r\n"));
        EXPECT_TRUE(head.contains("\r\nConnection: close\r\n"));
        EXPECT_FALSE(head.toLower().contains("accept-encoding"));
    }
}

// The request's owner and its timeout end a GET whose answer is still coming, and the connection
// goes with it.
TEST(HttpReader, ATimeoutOrTheTransportGoingEndsAGetMidAnswer) {
    // One-byte chunks every 10 ms: an answer that never ends and stays far below the cap, so only
    // the timeout or the owner can end it.
    const auto trickle = [](const StreamingServer::Send& send) {
        if (!send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
        while (send("1\r\nx\r\n")) QThread::msleep(10);
    };
    {
        StreamingServer server(trickle);
        NetworkHttpTransport transport;
        HttpRequest request;
        request.url = server.url();
        std::optional<QString> error;
        try {
            // The 300 ms timeout ends the read with the transport's "timeout" code.
            await(transport.send(request, std::chrono::milliseconds(300)));
        } catch (const CloudError& e) {
            error = e.code();
        }
        EXPECT_EQ(error, QStringLiteral("timeout"));
    }
    {
        StreamingServer server(trickle);
        auto transport = std::make_unique<NetworkHttpTransport>();
        HttpRequest request;
        request.url = server.url();
        std::optional<QString> error;
        // The transport is destroyed while `send` is suspended; the request must end with
        // OwnerGone, not a CloudError.
        QTimer::singleShot(300, [&] { transport.reset(); });
        bool ownerGone = false;
        try {
            await(transport->send(request, std::chrono::milliseconds(60000)));
        } catch (const CloudError& e) {
            error = e.code();
        } catch (const OwnerGone&) {
            ownerGone = true;
        }
        EXPECT_TRUE(ownerGone);
        EXPECT_EQ(error, std::nullopt);
    }
}

}  // namespace
}  // namespace velorin
