/*
 * Counts anonymous use by creating one document per install and period in the store's REST "usage"
 * collection. Periods are keyed by dates in a fixed UTC+8 offset, and each period's last accepted
 * key is kept in the preference store under its own marker. record skips periods whose marker
 * already holds the current key and calls _create for the rest; only an accepted answer writes the
 * marker, so an unaccepted period is sent again on a later run. The document id joins period, key
 * and install id, so sending the same period twice gets 409, which counts as accepted.
 */
#include "services/usage_ping.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QCoroNetworkReply>
#include <nlohmann/json.hpp>

#include "app_platform.h"
#include "build_settings.h"
#include "models/note.h"
#include "platform/cloud_error.h"
#include "platform/http_transport.h"
#include "platform/log.h"
#include "platform/preference_store.h"
#include "services/clock.h"

namespace velorin {

namespace {

const QString kInstallIdKey = QStringLiteral("usage_install_id");
constexpr std::chrono::milliseconds kRequestTimeout{20000};

// "d" gives "usage_sent_d"; its value is the key last accepted for that period.
QString sentKey(const QString& period) { return QStringLiteral("usage_sent_") + period; }

// A plain request through Qt's network stack, bounded in time.
class PlainHttpTransport : public platform::HttpTransport {
public:
    QCoro::Task<platform::HttpResponse> send(platform::HttpRequest request,
                                             std::chrono::milliseconds timeout) override {
        QNetworkRequest networkRequest(request.url);
        networkRequest.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        for (const auto& header : request.headers) networkRequest.setRawHeader(header.first, header.second);
        QNetworkReply* reply = _manager.sendCustomRequest(networkRequest, request.method, request.body);
        // false when the timeout passes first; the reply is then aborted and thrown out.
        const bool finished = co_await qCoro(reply).waitForFinished(timeout);
        platform::HttpResponse response;
        if (!finished) {
            reply->abort();
            reply->deleteLater();
            throw platform::CloudError(QStringLiteral("timeout"), "no answer in time");
        }
        response.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        response.body = reply->readAll();
        const QString error = reply->errorString();
        reply->deleteLater();
        // Status 0 means no HTTP status was read, so no response came back; any real status, error
        // or not, is returned for the caller to judge.
        if (response.status == 0) throw platform::CloudError(QStringLiteral("network"), error.toStdString());
        co_return response;
    }

private:
    QNetworkAccessManager _manager;
};

// A stored value of another type is damage, not absence.
std::optional<QString> storedString(const platform::PreferenceStore& store, const QString& key) {
    const auto type = store.typeOf(key);
    // An absent key has no type and falls through to getString.
    if (type && *type != platform::PreferenceStore::Type::String)
        throw std::runtime_error(key.toStdString() + " does not hold a string");
    return store.getString(key);
}

nlohmann::ordered_json text(const QString& value) { return {{"stringValue", value.toStdString()}}; }

}  // namespace

QDate usageLocal(std::int64_t micros) {
    // A fixed eight-hour shift with no daylight saving: 16:30 UTC becomes 00:30 on the next date.
    const qint64 msecs = micros / 1000 + 8LL * 3600 * 1000;
    return QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc()).date();
}

QString usageDayKey(const QDate& date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

// dayOfWeek runs 1 (Monday) to 7: Saturday 2026-03-07 has 6, minus 5 days gives 2026-03-02.
QString usageWeekKey(const QDate& date) { return usageDayKey(date.addDays(-(date.dayOfWeek() - 1))); }

QString usageMonthKey(const QDate& date) {
    return QStringLiteral("%1-%2").arg(date.year()).arg(date.month(), 2, 10, QLatin1Char('0'));
}

bool isInstallId(const QString& text) {
    // Anchored at the very end: "$" alone would also accept a trailing newline.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")));
    // The whole text must match; upper-case hex fails, hence the lower-casing when an id is made.
    return pattern.match(text).hasMatch();
}

UsageEndpoint UsageEndpoint::forProject(const QString& projectId) {
    UsageEndpoint endpoint;
    endpoint.projectId = projectId;
    const QString emulator = qEnvironmentVariable("FIRESTORE_EMULATOR_HOST");
    if (!emulator.isEmpty()) endpoint.base = QUrl(QStringLiteral("http://") + emulator);
    return endpoint;
}

UsagePing& UsagePing::instance() {
    static UsagePing ping;
    return ping;
}

UsagePing::UsagePing() = default;
UsagePing::~UsagePing() = default;

QCoro::Task<> UsagePing::record(bool signedIn) {
    // An overlapping call returns at once, without waiting for the running one.
    if (_busy) co_return;
    _busy = true;
    try {
        platform::PreferenceStore& store = _preferences ? *_preferences : preferences();
        QString installId = storedString(store, kInstallIdKey).value_or(QString());
        // A missing or malformed id is replaced and stored; a stored non-string throws and ends
        // the run in the catch.
        if (!isInstallId(installId)) {
            installId = newUuid().toLower();
            store.setString(kInstallIdKey, installId);
        }
        const QDate today = usageLocal(Clock::instance().nowMicros());
        QList<std::pair<QString, QString>> due;
        // "i" is listed only while its marker is absent, so one accepted send ends it for good.
        if (!store.containsKey(sentKey(QStringLiteral("i")))) due.append({QStringLiteral("i"), usageDayKey(today)});
        due.append({QStringLiteral("d"), usageDayKey(today)});
        due.append({QStringLiteral("w"), usageWeekKey(today)});
        due.append({QStringLiteral("m"), usageMonthKey(today)});
        for (const auto& [period, key] : due) {
            // An absent marker never equals a key, so that period is due.
            if (storedString(store, sentKey(period)) == key) continue;
            // A throw from _create, such as a timeout, leaves the remaining periods for a later
            // run; a refused status only skips this marker.
            const bool accepted = co_await _create(installId, key, period, signedIn);
            if (accepted) store.setString(sentKey(period), key);
        }
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Usage ping skipped: " << e.what();
    }
    // Reached after the catch too, so a failed run does not block later ones.
    _busy = false;
}

QCoro::Task<bool> UsagePing::_create(QString installId, QString key, QString period, bool signedIn) {
    if (_endpoint.projectId.isEmpty()) throw std::runtime_error("no project for the usage count");
    if (!_transport) _transport = std::make_shared<PlainHttpTransport>();
    // For example "d_2026-03-07_" followed by the install id.
    const QString documentId = period + QLatin1Char('_') + key + QLatin1Char('_') + installId;
    QUrl url = _endpoint.base;
    // The documentId query item names the document the POST creates in the collection.
    url.setPath(QStringLiteral("/v1/projects/%1/databases/(default)/documents/usage").arg(_endpoint.projectId));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("documentId"), documentId);
    url.setQuery(query);

    nlohmann::ordered_json fields = nlohmann::ordered_json::object();
    fields["period"] = text(period);
    fields["key"] = text(key);
    fields["platform"] = text(settings::platformKey);
    fields["version"] = text(settings::appVersion);
    fields["signedIn"] = {{"booleanValue", signedIn}};
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["fields"] = std::move(fields);

    platform::HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
    request.body = QByteArray::fromStdString(body.dump());
    // Throws on timeout or no response, which ends the run in record.
    const platform::HttpResponse response = co_await _transport->send(std::move(request), kRequestTimeout);
    // 409: this install already counted this period.
    co_return response.status == 200 || response.status == 409;
}

}  // namespace velorin
