/*
 * Runs the authorization-code sign-in with PKCE on the desktop. signIn opens the system browser on
 * the authorization page, waits on a loopback listener for the browser's redirect, answers it with
 * a small HTML page, then posts the code and verifier to the token endpoint through HttpTransport.
 * A new verifier and state are drawn on each call. cancel only sets a flag, which the wait loop
 * checks between 200 ms polls.
 */
#include "platform/reply_json.h"
#include "platform/loopback_google_sign_in.h"

#include <QCoroAbstractSocket>
#include <QCoroIODevice>
#include <QCoroTcpServer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include "platform/cloud_error.h"
#include "platform/log.h"
#include "platform/rest_auth_client.h"

namespace velorin::platform {

using json = nlohmann::ordered_json;

namespace {

// Each character is drawn from the 66 unreserved URL characters by the system generator, so the
// result needs no percent-encoding.
QString randomUrlSafe(int length) {
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    QString out;
    for (int i = 0; i < length; ++i) out += alphabet.at(QRandomGenerator::system()->bounded(alphabet.size()));
    return out;
}

// Builds a whole HTTP/1.1 response; Content-Length and Connection: close let the browser finish
// the page without waiting. Any status but 200 and 404 gets the reason Bad Request.
QByteArray page(int status, const QString& text) {
    const QByteArray body =
        "<!doctype html><meta charset=utf-8><title>Velorin</title><p>" + text.toHtmlEscaped().toUtf8() + "</p>";
    const QByteArray reason = status == 200 ? "OK" : status == 404 ? "Not Found" : "Bad Request";
    return "HTTP/1.1 " + QByteArray::number(status) + " " + reason +
           "\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

// The 32-byte SHA-256 digest gives 44 base64 characters ending in one '='; with it dropped the
// challenge is 43 characters.
QString pkceChallenge(const QString& verifier) {
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

LoopbackGoogleSignIn::LoopbackGoogleSignIn(GoogleOAuthSettings settings, std::shared_ptr<HttpTransport> transport,
                                           OpenBrowser openBrowser)
    : _settings(std::move(settings)), _transport(std::move(transport)), _openBrowser(std::move(openBrowser)) {}

QCoro::Task<std::optional<GoogleAccount>> LoopbackGoogleSignIn::signIn(QStringList scopes) {
    if (_settings.clientId.isEmpty())
        throw CloudError(QStringLiteral("google-setup"), "no Google client id in this build");
    // Clears a cancel left from an earlier sign-in.
    _cancelled = false;
    QTcpServer server;
    // Only this machine may answer: the listener is bound to the loopback address.
    if (!server.listen(QHostAddress::LocalHost, 0))
        throw CloudError(QStringLiteral("google-setup"), "no loopback port");
    // Port 0 lets the system choose a free port, which the redirect address then carries.
    const QString redirect = QStringLiteral("http://127.0.0.1:%1/").arg(server.serverPort());
    const QString verifier = randomUrlSafe(64);
    const QString state = randomUrlSafe(32);
    // The token answer below must contain an id_token, which the openid scope asks for.
    if (!scopes.contains(QStringLiteral("openid"))) scopes.prepend(QStringLiteral("openid"));

    QUrl url = _settings.authorizationEndpoint;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), _settings.clientId);
    query.addQueryItem(QStringLiteral("redirect_uri"), redirect);
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("scope"), scopes.join(QLatin1Char(' ')));
    query.addQueryItem(QStringLiteral("code_challenge"), pkceChallenge(verifier));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("state"), state);
    url.setQuery(query);
    // A missing or failing browser opener is a set-up error, not a cancel.
    if (!_openBrowser || !_openBrowser(url)) throw CloudError(QStringLiteral("google-setup"), "no browser opened");

    QElapsedTimer elapsed;
    elapsed.start();
    QString code;
    while (code.isEmpty()) {
        // _settings.timeout bounds the whole wait in the browser, five minutes by default; past
        // it, as after cancel, the result is nullopt.
        if (_cancelled || elapsed.elapsed() > _settings.timeout.count()) co_return std::nullopt;
        // Short waits, so that a cancel is seen soon.
        auto* pending = co_await qCoro(&server).waitForNewConnection(200);
        if (!pending) continue;
        std::unique_ptr<QTcpSocket> socket(pending);
        QByteArray head;
        // Reads until the blank line that ends the request head, stopping at 16384 bytes or after
        // 5 seconds without data.
        while (!head.contains("\r\n\r\n") && head.size() < 16384) {
            if (!co_await qCoro(socket.get()).waitForReadyRead(std::chrono::seconds(5))) break;
            head += socket->readAll();
        }
        // From "GET /?state=s&code=c HTTP/1.1" the second word is the target; a line with fewer
        // words gives an empty URL, whose path is not "/", and so a 404.
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        const QUrl target = requestLine.size() >= 2 ? QUrl(QString::fromLatin1(requestLine.at(1))) : QUrl();
        const QUrlQuery answer(target);
        QByteArray reply;
        bool cancelled = false;
        // Neither a 404 nor a 400 sets code, so the loop keeps listening for the real redirect.
        if (requestLine.value(0) != "GET" || target.path() != QLatin1String("/")) {
            reply = page(404, QStringLiteral("Not found."));
        } else if (answer.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state) {
            // Not the answer to this request (another page, or a forged one): keep waiting.
            reply = page(400, QStringLiteral("This sign-in answer does not belong to Velorin's request."));
        } else if (answer.hasQueryItem(QStringLiteral("error"))) {
            // An error parameter with the matching state ends the sign-in with nullopt once this
            // page is sent.
            reply = page(200, QStringLiteral("Sign-in cancelled. You can close this window."));
            cancelled = true;
        } else {
            code = answer.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
            reply =
                page(code.isEmpty() ? 400 : 200,
                     code.isEmpty() ? QStringLiteral("No sign-in code came.")
                                    : QStringLiteral("Signed in. You can close this window and return to Velorin."));
        }
        socket->write(reply);
        socket->flush();
        // Gives the page up to two seconds to leave before the socket is closed.
        co_await qCoro(socket.get()).waitForBytesWritten(std::chrono::seconds(2));
        socket->disconnectFromHost();
        if (cancelled) co_return std::nullopt;
    }
    // The listener is needed only until a code arrives.
    server.close();

    QUrlQuery form;
    form.addQueryItem(QStringLiteral("code"), QString::fromLatin1(QUrl::toPercentEncoding(code)));
    form.addQueryItem(QStringLiteral("client_id"), QString::fromLatin1(QUrl::toPercentEncoding(_settings.clientId)));
    // The secret is sent only when the settings hold one.
    if (!_settings.clientSecret.isEmpty())
        form.addQueryItem(QStringLiteral("client_secret"),
                          QString::fromLatin1(QUrl::toPercentEncoding(_settings.clientSecret)));
    form.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(QUrl::toPercentEncoding(redirect)));
    form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("authorization_code"));
    // The verifier goes in unencoded: its characters all come from the unreserved set.
    form.addQueryItem(QStringLiteral("code_verifier"), verifier);
    HttpRequest request;
    request.method = "POST";
    request.url = _settings.tokenEndpoint;
    request.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
    request.body = form.toString(QUrl::FullyEncoded).toLatin1();
    HttpResponse response = co_await _transport->send(request, _settings.requestTimeout);
    const json tokens = parseReplyJson(response.body, kAnswerJsonDepth);
    // Any status but 200, or an answer without a string id_token, throws google-token carrying the
    // status, e.g. "token exchange refused with HTTP 400".
    if (response.status != 200 || !tokens.is_object() || !tokens.contains("id_token") ||
        !tokens["id_token"].is_string()) {
        throw CloudError(QStringLiteral("google-token"),
                         "token exchange refused with HTTP " + std::to_string(response.status));
    }
    GoogleAccount account;
    account.idToken = QString::fromStdString(tokens["id_token"].get<std::string>());
    // access_token is optional here and stays empty when absent.
    if (tokens.contains("access_token") && tokens["access_token"].is_string())
        account.accessToken = QString::fromStdString(tokens["access_token"].get<std::string>());
    // The email comes from the id_token's claims and stays empty when the claim is missing.
    const json claims = jwtClaims(account.idToken);
    if (claims.contains("email") && claims["email"].is_string())
        account.email = QString::fromStdString(claims["email"].get<std::string>());
    co_return account;
}

}  // namespace velorin::platform
