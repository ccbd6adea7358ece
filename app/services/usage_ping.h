#pragma once
// The anonymous usage count: at most one small record per install and calendar day, week and
// month (UTC+8), plus one per install, created in the store's "usage" collection through its REST
// interface without any sign-in. Never fails to its caller; one log line per failed run.
// UI thread only.
#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <memory>

namespace velorin::platform {
class HttpTransport;
class PreferenceStore;
}  // namespace velorin::platform

namespace velorin {

// The calendar date in the fixed zone UTC+8 of an instant (microseconds since the epoch).
QDate usageLocal(std::int64_t micros);
QString usageDayKey(const QDate& date);    // "2026-03-07"
QString usageWeekKey(const QDate& date);   // the day key of that week's Monday
QString usageMonthKey(const QDate& date);  // "2026-03"
// "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"
bool isInstallId(const QString& text);

struct UsageEndpoint {
    // Scheme and host of the store's REST interface, such as "https://firestore.googleapis.com".
    QUrl base = QUrl(QStringLiteral("https://firestore.googleapis.com"));
    QString projectId;

    // The given project on the public host, or on the emulator over plain HTTP when
    // FIRESTORE_EMULATOR_HOST is set.
    static UsageEndpoint forProject(const QString& projectId);
};

class UsagePing {
public:
    static UsagePing& instance();

    UsagePing();
    ~UsagePing();

    void setEndpoint(UsageEndpoint endpoint) { _endpoint = std::move(endpoint); }
    const UsageEndpoint& endpoint() const { return _endpoint; }
    // Tests give their own; by default a plain network request.
    void setTransport(std::shared_ptr<platform::HttpTransport> transport) { _transport = std::move(transport); }
    // Tests give their own; by default the registry's preference store.
    void setPreferences(platform::PreferenceStore* store) { _preferences = store; }

    // Sends what is due: "i" (once per install), "d", "w", "m". A call while a run is going on
    // returns at once.
    QCoro::Task<> record(bool signedIn);

private:
    QCoro::Task<bool> _create(QString installId, QString key, QString period, bool signedIn);

    UsageEndpoint _endpoint;
    std::shared_ptr<platform::HttpTransport> _transport;
    platform::PreferenceStore* _preferences = nullptr;
    bool _busy = false;
};

}  // namespace velorin
