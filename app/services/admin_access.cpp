/*
 * Decides whether the signed-in account is the administrator by asking the cloud document store,
 * not just the local token check. refresh() first rejects accounts that tokenSaysAdmin turns down,
 * that have no store, or whose uid cannot be a single path segment. It then reads admins/{uid}. If
 * the stored e-mail differs, it writes the e-mail with a server-time stamp through commitWithin
 * and reads the document back. Only a document holding the same e-mail sets the flag. setValue
 * notifies listeners only when the flag actually changes.
 */
#include "services/admin_access.h"

#include <QCoroSignal>
#include <QPointer>

#include "build_settings.h"
#include "l10n/languages.h"
#include "models/app_error.h"
#include "platform/document_store.h"
#include "platform/log.h"
#include "services/clock.h"
#include "services/version_config_store.h"

namespace velorin {

namespace {

// Raised once when a raced commit ends or its time is up.
class Wake : public QObject {
    Q_OBJECT
signals:
    void raised();
};

// Shared by commitWithin, the commit coroutine and the timer callback, so whichever side finishes
// last still finds it alive. done records that the commit ended, and error holds what it threw.
struct Race {
    bool done = false;
    bool raised = false;  // the wake is raised once: its one queued resumption
    std::exception_ptr error;
    Wake wake;

    void raise() {
        // Both the commit's end and the timer call raise, but only the first one emits.
        if (raised) return;
        raised = true;
        emit wake.raised();
    }
};

// The commit, but no longer than `limit` on the clock in force: past it, throws a timeout while
// the commit itself may still land later.
QCoro::Task<> commitWithin(std::shared_ptr<platform::DocumentStore> store, QList<platform::Write> writes,
                           std::chrono::milliseconds limit) {
    auto race = std::make_shared<Race>();
    // A capture-less lambda receives store, writes and race as parameters, so they are copied into
    // its own coroutine frame and stay alive after commitWithin has returned or thrown.
    [](std::shared_ptr<platform::DocumentStore> store, QList<platform::Write> writes,
       std::shared_ptr<Race> race) -> QCoro::Task<> {
        try {
            co_await store->commit(std::move(writes));
        } catch (...) {
            race->error = std::current_exception();
        }
        race->done = true;
        race->raise();
    }(store, std::move(writes), race);
    // If the commit already finished inside the call above, no timer is scheduled and nothing is
    // awaited.
    if (!race->done) {
        // The callback only raises the wake. It holds race by shared pointer, so it stays valid if
        // it fires after the commit has ended, and the raised guard then makes it do nothing.
        const auto timer = Clock::instance().schedule(limit, [race] { race->raise(); });
        co_await qCoro(&race->wake, &Wake::raised);
    }
    // If done is still false after waking, the timer won. For example, with kAckLimit of 8000 ms
    // and no answer by then, this throws a timeout although the commit may still land.
    if (!race->done) throw AppError(ErrorKind::timeout, "no answer from the server in time", QStringLiteral("timeout"));
    // The commit ended by throwing, so the store's own failure is passed on instead of a timeout.
    if (race->error) std::rethrow_exception(race->error);
}

// Reads fields.email.stringValue. A missing document, a missing field, or a value of another type
// gives none, which never compares equal to the user's e-mail.
std::optional<QString> storedEmail(const std::optional<platform::Document>& document) {
    if (!document) return std::nullopt;
    const auto it = document->fields.find("email");
    if (it == document->fields.end() || !it->is_object()) return std::nullopt;
    const auto text = it->find("stringValue");
    if (text == it->end() || !text->is_string()) return std::nullopt;
    return QString::fromStdString(text->get<std::string>());
}

}  // namespace

AdminAccess::AdminAccess(QObject* parent) : AdminAccess(defaultDocumentStore, settings::adminEmail, parent) {}

AdminAccess::AdminAccess(StoreSource source, QString adminEmail, QObject* parent)
    : Observable(parent), _source(std::move(source)), _adminEmail(std::move(adminEmail)) {}

void AdminAccess::setValue(bool value) {
    if (value == _value) return;
    _value = value;
    notifyListeners();
}

QCoro::Task<> AdminAccess::refresh(std::optional<CloudUser> user) {
    // The object may be destroyed while this coroutine waits, so every touch of members after an
    // await is guarded by self.
    const QPointer<AdminAccess> self(this);
    if (!user || !user->email || !tokenSaysAdmin(user->email, user->emailVerified.value_or(false), _adminEmail)) {
        setValue(false);
        co_return;
    }
    const QString email = *user->email;
    const auto store = _source();
    // A user id becomes part of a path: it must be one segment.
    if (!store || user->uid.isEmpty() || user->uid.contains(QLatin1Char('/'))) {
        setValue(false);
        co_return;
    }
    // For example, uid "abc" gives "admins/abc".
    const QString path = QStringLiteral("admins/") + user->uid;
    std::optional<bool> confirmed;
    std::string failure;
    try {
        const std::optional<platform::Document> stored = co_await store->get(path);
        // Already registered under this e-mail, so it is confirmed without writing.
        if (storedEmail(stored) == email) {
            confirmed = true;
        } else {
            platform::Write write;
            write.path = path;
            write.fields = platform::Fields{{"email", {{"stringValue", email.toStdString()}}}};
            platform::FieldTransform stamp;
            stamp.fieldPath = QStringLiteral("updatedAt");
            // updatedAt takes the server's time at commit, not the device clock.
            stamp.kind = platform::FieldTransform::Kind::requestTime;
            write.transforms = {stamp};
            const QList<platform::Write> writes{write};
            // May throw a timeout after kAckLimit. The catch below turns that, like any store
            // error, into an unconfirmed flag.
            co_await commitWithin(store, writes, kAckLimit);
            // The read-back decides: only a document that now holds this e-mail confirms the
            // account.
            const std::optional<platform::Document> readBack = co_await store->get(path);
            confirmed = storedEmail(readBack) == email;
        }
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // The service was destroyed during an await, so nothing more may be touched.
    if (!self) co_return;
    // failure is empty when the read-back merely held another e-mail, so the log line then carries
    // no reason.
    if (!confirmed) qCWarning(velorinLog).noquote() << "Admin confirmation skipped:" << QString::fromStdString(failure);
    setValue(confirmed.value_or(false));
}

}  // namespace velorin

#include "admin_access.moc"
