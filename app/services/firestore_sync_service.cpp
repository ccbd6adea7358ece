#include "services/firestore_sync_service.h"

#include <QCoroTimer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <deque>
#include <vector>

#include "app_platform.h"
#include "models/bible.h"
#include "platform/auth_client.h"
#include "platform/cloud_core.h"
#include "platform/cloud_error.h"
#include "platform/document_store.h"
#include "platform/log.h"
#include "models/json_view.h"
#include "platform/preference_store.h"
#include "services/cloud/cloud_documents.h"
#include "services/cloud/cloud_merge.h"
#include "services/guarded_task.h"
#include "services/off_thread.h"
#include "services/profile_service.h"

namespace velorin {

using platform::Document;
using platform::FieldTransform;
using platform::Write;
using namespace cloud;

namespace {

const QString kNotAvailable = QStringLiteral("Firestore not available");
const QString kNotAuthenticated = QStringLiteral("Not authenticated");
const QString kAlreadyRunning = QStringLiteral("Sync already running");
const QString kNoData = QStringLiteral("No active profile data");
const QString kNoProfile = QStringLiteral("No active profile");
const QString kPaused = QStringLiteral("Sync paused: this profile's account is not signed in");
const QString kAccountGone = QStringLiteral("The account no longer exists");
const QString kAccountDisabled = QStringLiteral("Sync paused: the account was turned off");

class SyncFailure : public std::runtime_error {
public:
    explicit SyncFailure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The account document of a linked profile is gone: the account was deleted elsewhere.
class AccountGone : public SyncFailure {
public:
    AccountGone() : SyncFailure(kAccountGone) {}
};

// Only a user the service no longer knows is deleted; a disabled one may be turned on again.
bool accountEnded(const QString& code) { return code == QLatin1String("user-not-found"); }
bool accountTurnedOff(const QString& code) { return code == QLatin1String("user-disabled"); }

// The profile as it was before any link; its data and everything else stay.
UserProfile withoutLink(const UserProfile& profile) {
    return UserProfile(
        profile.name(), profile.avatarColor(),
        UserProfile::Options{.id = profile.id(), .createdAt = profile.createdAt(), .lastUsedAt = profile.lastUsedAt()});
}

// What the sync state says: a sentence, never a transport's own text.
QString stateMessage(const std::exception& error, SyncStatus status) {
    if (status == SyncStatus::offline) return WaitingForNetwork::text;
    return QString::fromStdString(error.what());
}

FieldTransform serverTime(const QString& field) {
    return FieldTransform{field, FieldTransform::Kind::requestTime, nlohmann::ordered_json::array()};
}

// A set with merge: the given fields replace the stored ones, other stored fields stay.
// `alsoClear` names fields that this write removes when it does not carry them.
Write setWithMerge(QString path, EncodedFields fields, bool stampSyncedAt, const QStringList& alsoClear = {}) {
    QStringList mask = std::move(fields.names);
    for (const QString& field : alsoClear) {
        if (!mask.contains(field)) mask.append(field);
    }
    Write write;
    write.path = std::move(path);
    write.encodedFields = std::move(fields.json);
    write.storedFieldBytes = fields.storedBytes;
    write.updateMask = std::move(mask);
    if (stampSyncedAt) write.transforms.append(serverTime(syncedAtField));
    return write;
}

Write removal(QString path) {
    Write write;
    write.kind = Write::Kind::remove;
    write.path = std::move(path);
    return write;
}

// Roughly the bytes a write adds to a commit request, given its fields as JSON text.
qsizetype writeBytes(const Write& write, std::size_t fieldBytes) {
    return write.path.size() + static_cast<qsizetype>(fieldBytes) + 64 * (write.transforms.size() + 1);
}

// The size the store counts for the document a write leaves (its fields replace every field
// of the document, the server times included): far below the request's JSON for handwriting,
// whose every number the JSON wraps in a typed value.
qsizetype documentBytes(const Write& write) {
    qsizetype fields = write.storedFieldBytes;
    for (const FieldTransform& transform : write.transforms) fields += transform.fieldPath.toUtf8().size() + 1 + 8;
    return storedDocumentBytes(write.path, fields);
}

// Yields to the event loop once a slice of UI-thread work has used its time. A small profile
// (fewer than 32 steps) is pushed without ever leaving the call, however slow the machine; after
// that the clock is read at every step, since one note with handwriting can take a millisecond.
class WorkSlice {
public:
    WorkSlice(std::chrono::milliseconds limit, platform::RequestOwner& owner) : _owner(owner), _limit(limit.count()) {
        _timer.start();
    }
    bool spent() { return ++_steps > kWholeSteps && _timer.elapsed() >= _limit; }
    QCoro::Task<> yield() {
        QCoro::Task<> pause = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await _owner.run(std::move(pause));
        _timer.restart();
    }

private:
    static constexpr unsigned kWholeSteps = 32;
    platform::RequestOwner& _owner;
    QElapsedTimer _timer;
    qint64 _limit;
    unsigned _steps = 0;
};

struct ListOutcome {
    QList<Document> documents;
    std::exception_ptr error;
};

// Each read catches its own failure so that all six are awaited before one is reported.
QCoro::Task<ListOutcome> listCaught(QCoro::Task<QList<Document>> read) {
    ListOutcome outcome;
    try {
        outcome.documents = co_await std::move(read);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

QList<CloudDocumentData> documentData(const ListOutcome& outcome) {
    QList<CloudDocumentData> data;
    data.reserve(outcome.documents.size());
    for (const Document& document : outcome.documents)
        data.append(CloudDocumentData{documentIdOf(document.path), document.fields});
    return data;
}

bool isNotFound(const platform::CloudError& error) {
    return error.code() == QLatin1String("NOT_FOUND") || error.code() == QLatin1String("not-found");
}

}  // namespace

SyncStatus syncStatusForError(const std::exception& error) {
    if (dynamic_cast<const WaitingForNetwork*>(&error)) return SyncStatus::offline;
    if (const auto* cloudError = dynamic_cast<const platform::CloudError*>(&error)) {
        const QString& code = cloudError->code();
        // Over REST a missing network fails at once instead of leaving the write pending.
        if (code == QLatin1String("UNAVAILABLE") || code == QLatin1String("unavailable") ||
            code == QLatin1String("network") || code == QLatin1String("timeout") ||
            code == QLatin1String("network-request-failed") ||
            // A server whose lists never end is as good as none.
            code == QLatin1String("list-too-large"))
            return SyncStatus::offline;
    }
    return SyncStatus::error;
}

// One document's write (a deletion record's also removes the item's document), with the digest
// of everything it sends: when that equals the digest of the last acknowledged write of the
// document, the cloud holds it already.
struct FirestoreSyncService::PushOperation {
    QString key;  // the document's path under the account
    QList<Write> writes;
    QByteArray digest;
    qsizetype bytes = 0;
    std::optional<QString> removedKey;  // the item document a deletion record removes
};

// Per document: the item it was last built from and the digest of that build, so that an item
// that has not changed since its acknowledged write is passed over without encoding it again.
struct FirestoreSyncService::BuildMemo {
    QString uid;
    QHash<QString, std::pair<Bookmark, QByteArray>> bookmarks;
    QHash<QString, std::pair<Underline, QByteArray>> underlines;
    QHash<QString, std::pair<VerseMemo, QByteArray>> memos;
    QHash<QString, std::pair<Note, QByteArray>> notes;
    QHash<QString, std::pair<ReadingMark, QByteArray>> readingMarks;
    QHash<QString, std::pair<DeletionRecord, QByteArray>> deletions;
};

struct FirestoreSyncService::TurnAwaiter {
    FirestoreSyncService* service;
    bool await_ready() {
        if (service->_queueBusy) return false;
        service->_queueBusy = true;
        return true;
    }
    void await_suspend(std::coroutine_handle<> handle) { service->_queueWaiters.push_back(handle); }
    void await_resume() const noexcept {}
};

FirestoreSyncService::FirestoreSyncService(ProfileService& profiles, QObject* parent)
    : Observable(parent), _profiles(profiles) {}

FirestoreSyncService::~FirestoreSyncService() {
    // Every wait of a running restore or push ends now, while the service exists: they unwind
    // here and none resumes later into a service that is gone.
    _requests.cancelAll();
    dispose();
}

bool FirestoreSyncService::isAuthenticated() const { return _currentUid().has_value(); }

std::optional<QString> FirestoreSyncService::_currentUid() const {
    if (!_auth) return std::nullopt;
    const auto user = _auth->currentUser();
    if (!user || user->uid.isEmpty()) return std::nullopt;
    return user->uid;
}

std::optional<QString> FirestoreSyncService::_profileKey() const {
    const auto uid = _currentUid();
    const auto& profile = _profiles.activeProfile();
    if (!uid || !profile) return std::nullopt;
    return *uid + QLatin1Char(':') + profile->id();
}

void FirestoreSyncService::_setState(SyncState state) {
    _state = std::move(state);
    notifyListeners();
}

QCoro::Task<> FirestoreSyncService::initialize() {
    std::shared_ptr<platform::DocumentStore> store;
    std::shared_ptr<platform::AuthClient> auth;
    try {
        const auto core = platformRegistry().get<platform::CloudCore>(platform::PluginKind::CloudCore);
        const auto apps = core ? core->apps() : QList<std::shared_ptr<platform::CloudApp>>{};
        // The default app by its name, else the only one there is.
        std::shared_ptr<platform::CloudApp> app;
        for (const auto& candidate : apps) {
            if (candidate->name == QLatin1String("[DEFAULT]")) app = candidate;
        }
        if (!app && apps.size() == 1) app = apps.first();
        if (app) {
            store = app->firestore;
            auth = app->auth;
        }
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "No cloud app:" << e.what();
    }
    co_await initialize(std::move(store), std::move(auth));
}

QCoro::Task<> FirestoreSyncService::initialize(std::shared_ptr<platform::DocumentStore> store,
                                               std::shared_ptr<platform::AuthClient> auth) {
    if (_initialized) co_return;
    _initialized = true;
    try {
        if (!store || !auth) throw std::runtime_error("the cloud app has no document store or sign-in client");
        _store = std::move(store);
        _auth = std::move(auth);
        _connections.append(connect(&_profiles, &Observable::changed, this, [this] { _onLocalChange(); }));
        _connections.append(
            connect(_auth.get(), &platform::AuthClient::userChanged, this, [this] { _onUserChanged(); }));
        _connections.append(connect(_auth.get(), &platform::AuthClient::sessionEnded, this,
                                    [this](const QString& uid, const QString& code) { _onSessionEnded(uid, code); }));
        _ready = true;
        _seenUid = _currentUid();
        if (_seenUid) {
            _startPeriodicRestore();
            _queueRestore(false);
        }
        qCInfo(velorinLog) << "FirestoreSyncService initialized successfully";
    } catch (const std::exception& e) {
        _ready = false;
        qCWarning(velorinLog) << "FirestoreSyncService initialization failed: " << e.what();
    }
    notifyListeners();
}

void FirestoreSyncService::dispose() {
    for (const auto& connection : _connections) disconnect(connection);
    _connections.clear();
    _stopTimers();
}

// ---- triggers

bool FirestoreSyncService::isPausedForActiveProfile() const {
    const auto& profile = _profiles.activeProfile();
    return profile && profile->linkedAccountId() && profile->linkedAccountId() != _currentUid();
}

bool FirestoreSyncService::_maySync() const {
    const auto uid = _currentUid();
    return uid && !_goneAccounts.contains(*uid) && !_disabledAccounts.contains(*uid) && !isPausedForActiveProfile();
}

bool FirestoreSyncService::isAccountGone(const QString& uid) const { return _goneAccounts.contains(uid); }

bool FirestoreSyncService::isAccountDisabled(const QString& uid) const { return _disabledAccounts.contains(uid); }

void FirestoreSyncService::_schedulePush() {
    _pushDebounce.start(
        [this] { runGuarded("Cloud push", [this] { return _queued([this] { return syncToCloud(); }); }); });
}

void FirestoreSyncService::_onLocalChange() {
    if (_applyingMerge || _suspended) return;
    ++_changeSerial;
    // A running push or restore pushes once more when it ends, if it did not take this change.
    if (_restoring || _syncing) return;
    if (!_maySync()) return;
    const auto key = _profileKey();
    if (!key) return;
    if (key == _restoredKey) {
        _schedulePush();
    } else {
        _queueRestore(false);
    }
}

void FirestoreSyncService::_onUserChanged() {
    const auto uid = _currentUid();
    // The client also reports changes of the same user (a new name, a reload).
    if (uid == _seenUid) return;
    const auto previous = _seenUid;
    _seenUid = uid;
    // A sign-in of a turned-off account means it was turned on again.
    if (uid && _disabledAccounts.remove(*uid)) emit accountFateChanged();
    // The deleted account's user is gone: nothing may stay linked to it.
    if (_suspended && _deletingUid && previous == _deletingUid && !uid) unlinkProfilesOf(*_deletingUid);
    _deletingUid.reset();
    _suspended = false;
    _restoredKey.reset();
    if (!uid) {
        _stopTimers();
    } else {
        _startPeriodicRestore();
        _queueRestore(false);
    }
    notifyListeners();
}

void FirestoreSyncService::_startPeriodicRestore() {
    _periodicRestore = Clock::instance().schedule(restorePeriod, [this] {
        _startPeriodicRestore();
        _queueRestore(true);
    });
}

void FirestoreSyncService::_stopTimers() {
    _periodicRestore.reset();
    _pushDebounce.cancel();
    _rerun.reset();
}

void FirestoreSyncService::_queueRestore(bool force) {
    runGuarded("Cloud restore", [this, force] { return restoreForActiveProfile(force); });
}

void FirestoreSyncService::_onSessionEnded(const QString& uid, const QString& code) {
    if (accountEnded(code)) _accountGone(uid);
    if (accountTurnedOff(code)) _accountDisabled(uid);
}

void FirestoreSyncService::noteAccountGone(const QString& uid) { _accountGone(uid); }

void FirestoreSyncService::_accountDisabled(const QString& uid) {
    if (_goneAccounts.contains(uid) || _disabledAccounts.contains(uid)) return;
    _disabledAccounts.insert(uid);
    qCWarning(velorinLog) << "The signed-in account was turned off; sync paused";
    _pushDebounce.cancel();
    if (_currentUid() == uid) _periodicRestore.reset();
    // The links stay: the account comes back when it is turned on again.
    _setState(SyncState{SyncStatus::paused, kAccountDisabled, _state.lastSyncTime});
    emit accountFateChanged();
    emit accountDisabled();
}

void FirestoreSyncService::_accountGone(const QString& uid) {
    if (_goneAccounts.contains(uid)) return;
    _goneAccounts.insert(uid);
    _disabledAccounts.remove(uid);
    qCWarning(velorinLog) << "The signed-in account no longer exists; sync stopped";
    _pushDebounce.cancel();
    if (_currentUid() == uid) _periodicRestore.reset();
    unlinkProfilesOf(uid);
    _setState(SyncState{SyncStatus::error, kAccountGone, _state.lastSyncTime});
    emit accountFateChanged();
    emit accountDeleted();
}

void FirestoreSyncService::unlinkProfilesOf(const QString& uid) {
    const QList<UserProfile> all = _profiles.profiles();
    QList<UserProfile> linked;
    for (const UserProfile& profile : all)
        if (profile.linkedAccountId() == uid) linked.append(withoutLink(profile));
    if (linked.isEmpty()) return;
    runGuarded("Profile unlink", [this, linked]() -> QCoro::Task<> {
        for (const UserProfile& profile : linked) {
            // Only the link changes; this is no local change to push.
            _applyingMerge = true;
            std::exception_ptr error;
            try {
                QCoro::Task<> update = _profiles.updateProfile(profile);
                co_await _requests.run(std::move(update));
            } catch (...) {
                error = std::current_exception();
            }
            _applyingMerge = false;
            if (error) std::rethrow_exception(error);
        }
    });
}

struct FirestoreSyncService::StallWatch {
    explicit StallWatch(FirestoreSyncService* service) : _service(service) {
        if (_service->_stallWatches++ == 0) _service->_armStall();
    }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;
    ~StallWatch() { end(); }
    void end() {
        if (!_service) return;
        if (--_service->_stallWatches == 0) _service->_stall.reset();
        _service = nullptr;
    }

private:
    FirestoreSyncService* _service;
};

void FirestoreSyncService::_armStall() {
    // A store that does not answer shows as waiting for the network after the usual 8 seconds,
    // while the request itself goes on to its own end.
    _stall = Clock::instance().schedule(serverAckTimeout, [this] {
        _setState(SyncState{SyncStatus::offline, WaitingForNetwork::text, _state.lastSyncTime});
    });
}

void FirestoreSyncService::_heard() {
    if (_stallWatches == 0) return;
    _armStall();
    if (_state.status == SyncStatus::offline)
        _setState(SyncState{SyncStatus::syncing, std::nullopt, _state.lastSyncTime});
}

void FirestoreSyncService::_heardFrom(const std::exception_ptr& error) {
    if (!error) {
        _heard();
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const platform::CloudError& e) {
        // A refusal is an answer; a request that got none is not.
        static const QStringList silent{QStringLiteral("timeout"), QStringLiteral("network"),
                                        QStringLiteral("cancelled")};
        if (!silent.contains(e.code())) _heard();
    } catch (...) {
    }
}

void FirestoreSyncService::_scheduleRerun() {
    if (_suspended || _requests.cancelled()) return;
    const auto pause = _backoff(++_failedRuns, _retry.longestRerunPause);
    _rerun = Clock::instance().schedule(pause, [this] {
        _rerun.reset();
        if (_suspended || !_maySync()) return;
        const auto key = _profileKey();
        if (!key) return;
        if (key == _restoredKey) {
            runGuarded("Cloud push", [this] { return _queued([this] { return syncToCloud(); }); });
        } else {
            _queueRestore(false);
        }
    });
}

QCoro::Task<> FirestoreSyncService::suspendForAccountDeletion() {
    _deletingUid = _currentUid();
    _suspended = true;
    _stopTimers();
    // Waits for a running restore or push, so nothing writes while the documents go.
    std::function<QCoro::Task<SyncResult>()> drained = []() -> QCoro::Task<SyncResult> { co_return SyncResult::ok(); };
    co_await _queued(std::move(drained));
}

// ---- queue

FirestoreSyncService::TurnAwaiter FirestoreSyncService::_takeTurn() { return TurnAwaiter{this}; }

void FirestoreSyncService::_releaseTurn() {
    if (_queueWaiters.empty()) {
        _queueBusy = false;
        return;
    }
    const std::coroutine_handle<> next = _queueWaiters.front();
    _queueWaiters.pop_front();
    next.resume();
}

QCoro::Task<SyncResult> FirestoreSyncService::_queued(std::function<QCoro::Task<SyncResult>()> body) {
    co_await _takeTurn();
    SyncResult result = SyncResult::failed(kNotAvailable);
    std::exception_ptr error;
    try {
        // Runs queued behind one that a closing service cancelled end at once.
        if (!_requests.cancelled()) {
            QCoro::Task<SyncResult> run = body();
            result = co_await std::move(run);
        }
    } catch (...) {
        error = std::current_exception();
    }
    _releaseTurn();
    if (error) std::rethrow_exception(error);
    co_return result;
}

// ---- restore, pull, push, link

QCoro::Task<SyncResult> FirestoreSyncService::restoreForActiveProfile(bool force) {
    std::function<QCoro::Task<SyncResult>()> body = [this, force] { return _restoreBody(force); };
    SyncResult result = co_await _queued(std::move(body));
    co_return result;
}

QCoro::Task<SyncResult> FirestoreSyncService::_restoreBody(bool force) {
    if (!_ready || !_currentUid()) co_return SyncResult::failed(kNotAuthenticated);
    if (!_maySync()) {
        _setState(SyncState{SyncStatus::paused, kPaused, _state.lastSyncTime});
        co_return SyncResult::failed(kPaused);
    }
    if (!_profiles.profileData()) co_return SyncResult::failed(kNoData);
    const auto key = _profileKey();
    if (!force && key && key == _restoredKey) co_return SyncResult::ok();

    _restoring = true;
    SyncResult result;
    std::exception_ptr error;
    try {
        result = co_await pullFromCloud();
        if (result.success) {
            _restoredKey = key;
            result = co_await syncToCloud();
        }
    } catch (...) {
        error = std::current_exception();
    }
    _restoring = false;
    if (error) std::rethrow_exception(error);
    co_return result;
}

QCoro::Task<SyncResult> FirestoreSyncService::pullFromCloud() {
    if (!_ready) co_return SyncResult::failed(kNotAvailable);
    const auto uid = _currentUid();
    if (!uid) co_return SyncResult::failed(kNotAuthenticated);
    if (!_maySync()) co_return SyncResult::failed(kPaused);
    _setState(SyncState{SyncStatus::syncing, _state.message, _state.lastSyncTime});

    std::optional<QString> failure;
    SyncStatus failureStatus = SyncStatus::error;
    StallWatch stall(this);
    try {
        if (!_profiles.profileData()) throw SyncFailure(kNoData);
        const QStringList names{collection::bookmarks, collection::underlines, collection::memos,
                                collection::notes,     collection::deletions,  collection::readingMarks};
        std::vector<QCoro::Task<ListOutcome>> reads;
        for (const QString& name : names) {
            QCoro::Task<QList<Document>> read = _listWithRetry(userCollectionPath(*uid, name));
            reads.push_back(listCaught(std::move(read)));
        }
        QList<ListOutcome> outcomes;
        for (auto& read : reads) outcomes.append(co_await std::move(read));
        stall.end();
        for (const ListOutcome& outcome : outcomes) {
            if (outcome.error) std::rethrow_exception(outcome.error);
        }
        CloudSnapshot snapshot{.bookmarks = readBookmarks(documentData(outcomes[0])),
                               .underlines = readUnderlines(documentData(outcomes[1])),
                               .memos = readMemos(documentData(outcomes[2])),
                               .notes = readNotes(documentData(outcomes[3])),
                               .deletions = readDeletions(documentData(outcomes[4])),
                               .readingMarks = readReadingMarks(documentData(outcomes[5]))};
        // Another account's records must not enter this profile, to be pushed to the new account.
        if (_currentUid() != uid) throw SyncFailure(kNotAuthenticated);
        QHash<QString, QSet<QString>> present;
        for (qsizetype i = 0; i < names.size(); ++i) {
            QSet<QString>& ids = present[names[i]];
            ids.reserve(outcomes[i].documents.size());
            for (const Document& document : outcomes[i].documents) ids.insert(documentIdOf(document.path));
        }
        _forgetMissing(*uid, present);
        // What the cloud holds now, so that the push after this pull writes only what the merge
        // changes.
        QCoro::Task<> noting = _noteCloudDigests(*uid, snapshot, present);
        co_await std::move(noting);
        // The data as it stands now, so that a change made during the reads is merged too.
        const auto& current = _profiles.profileData();
        if (!current) throw SyncFailure(kNoData);
        ProfileData merged = mergeCloudIntoLocal(snapshot, *current);
        _applyingMerge = true;
        std::exception_ptr applyError;
        try {
            QCoro::Task<> apply = _profiles.applyMergedData(std::move(merged));
            co_await _requests.run(std::move(apply));
        } catch (...) {
            applyError = std::current_exception();
        }
        _applyingMerge = false;
        if (applyError) std::rethrow_exception(applyError);
    } catch (const std::exception& e) {
        failureStatus = syncStatusForError(e);
        failure = stateMessage(e, failureStatus);
        qCWarning(velorinLog) << "Cloud pull failed:" << e.what();
    }
    stall.end();
    if (_requests.cancelled()) co_return SyncResult::failed(kNotAvailable);
    if (failure) {
        _setState(SyncState{failureStatus, failure, _state.lastSyncTime});
        if (failureStatus == SyncStatus::offline) _scheduleRerun();
        co_return SyncResult::failed(*failure);
    }
    _setState(SyncState{SyncStatus::idle, QStringLiteral("Pulled from cloud"), DateTime::now()});
    co_return SyncResult::ok();
}

QCoro::Task<SyncResult> FirestoreSyncService::syncToCloud() {
    if (!_ready) co_return SyncResult::failed(kNotAvailable);
    const auto user = _auth ? _auth->currentUser() : std::nullopt;
    if (!user || user->uid.isEmpty()) co_return SyncResult::failed(kNotAuthenticated);
    if (!_maySync()) co_return SyncResult::failed(kPaused);
    if (_syncing) co_return SyncResult::failed(kAlreadyRunning);
    _syncing = true;
    _setState(SyncState{SyncStatus::syncing, _state.message, _state.lastSyncTime});

    std::optional<QString> failure;
    SyncStatus failureStatus = SyncStatus::error;
    bool gone = false;
    StallWatch stall(this);
    try {
        const auto data = _profiles.profileData();
        if (!data) throw SyncFailure(kNoData);
        // A local change from here on asks for another push after this one.
        _pushedSerial = _changeSerial;
        const std::optional<QString> email = user->isAnonymous ? std::nullopt : user->email;
        co_await _writeAccountProfile(user->uid, email);
        // Only documents whose content changed since their last acknowledged write go.
        QCoro::Task<QList<PushOperation>> building = _itemOperations(user->uid, *data, false);
        QList<PushOperation> operations = co_await std::move(building);
        QCoro::Task<> committing = _commitWrites(user->uid, std::move(operations));
        co_await std::move(committing);
    } catch (const AccountGone&) {
        gone = true;
        failure = kAccountGone;
    } catch (const std::exception& e) {
        failureStatus = syncStatusForError(e);
        failure = stateMessage(e, failureStatus);
        qCWarning(velorinLog) << "Cloud push failed:" << e.what();
    }
    stall.end();
    _syncing = false;
    // The service is closing: nobody is left to tell.
    if (_requests.cancelled()) co_return SyncResult::failed(kNotAvailable);
    if (gone) {
        _accountGone(user->uid);
        co_return SyncResult::failed(*failure);
    }
    if (failure) {
        _setState(SyncState{failureStatus, failure, _state.lastSyncTime});
        // The network failed the copy: it goes again without waiting for a change or the period.
        if (failureStatus == SyncStatus::offline) _scheduleRerun();
    } else {
        _failedRuns = 0;
        _rerun.reset();
        _setState(SyncState{SyncStatus::idle, QStringLiteral("Synced successfully"), DateTime::now()});
    }
    if (_changeSerial != _pushedSerial && !_suspended && _maySync() && _profileKey() == _restoredKey) _schedulePush();
    if (failure) co_return SyncResult::failed(*failure);
    co_return SyncResult::ok();
}

namespace {

// The copy that follows a link, and the one wait for it: woken by its end or by the time limit.
struct LinkCopy {
    std::optional<SyncResult> result;
    std::coroutine_handle<> waiter;
    std::unique_ptr<ClockTimer> limit;

    void finish(SyncResult outcome) {
        result = std::move(outcome);
        wake();
    }
    void wake() {
        if (waiter) std::exchange(waiter, nullptr).resume();
    }
    struct Awaiter {
        LinkCopy* copy;
        bool await_ready() const noexcept { return copy->result.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { copy->waiter = handle; }
        void await_resume() const noexcept {}
    };
};

QCoro::Task<> waitForCopy(std::shared_ptr<LinkCopy> copy, std::chrono::milliseconds limit) {
    if (copy->result) co_return;
    copy->limit = Clock::instance().schedule(limit, [weak = std::weak_ptr<LinkCopy>(copy)] {
        if (const auto held = weak.lock()) held->wake();
    });
    co_await LinkCopy::Awaiter{copy.get()};
    copy->limit.reset();
}

}  // namespace

QCoro::Task<LinkResult> FirestoreSyncService::linkLocalProfile() {
    if (!_ready) co_return LinkResult::failed(kNotAvailable);
    const auto user = _auth ? _auth->currentUser() : std::nullopt;
    if (!user || user->uid.isEmpty()) co_return LinkResult::failed(kNotAuthenticated);
    const std::optional<UserProfile> profile = _profiles.activeProfile();
    if (!profile) co_return LinkResult::failed(kNoProfile);

    std::optional<QString> failure;
    try {
        const std::optional<QString> email = user->isAnonymous ? std::nullopt : user->email;
        co_await _writeAccountProfile(user->uid, email, profile->id());
        // Only the profile's link changes here; the forced restore below pushes.
        _applyingMerge = true;
        std::exception_ptr updateError;
        try {
            UserProfile linked = profile->copyWith(
                {.linkedAccountId = user->uid, .linkedAccountEmail = user->email, .linkedAt = DateTime::now()});
            QCoro::Task<> update = _profiles.updateProfile(std::move(linked));
            co_await _requests.run(std::move(update));
        } catch (...) {
            updateError = std::current_exception();
        }
        _applyingMerge = false;
        if (updateError) std::rethrow_exception(updateError);
        _restoredKey.reset();
    } catch (const std::exception& e) {
        failure = stateMessage(e, syncStatusForError(e));
        qCWarning(velorinLog) << "Profile link failed:" << e.what();
    }
    if (failure) co_return LinkResult::failed(*failure);

    // The link is made. The merge and the copy run as a restore of their own, which goes on to its
    // end whoever waits; the answer waits for it only as long as the status waits for the server.
    auto copy = std::make_shared<LinkCopy>();
    runGuarded("Profile link copy", [this, copy]() -> QCoro::Task<> {
        SyncResult result = SyncResult::failed(kNotAvailable);
        try {
            result = co_await restoreForActiveProfile(true);
        } catch (const std::exception& e) {
            result = SyncResult::failed(QString::fromStdString(e.what()));
        }
        copy->finish(std::move(result));
    });
    try {
        QCoro::Task<> waiting = waitForCopy(copy, serverAckTimeout);
        co_await _requests.run(std::move(waiting));
    } catch (const std::exception&) {
        // The service is closing.
        co_return LinkResult::failed(kNotAvailable);
    }
    if (!copy->result) co_return LinkResult::copying();
    const SyncResult restored = *copy->result;
    if (restored.success) co_return LinkResult::ok();
    // The network failed the copy: it runs again by itself, and the link stands.
    if (restored.message == WaitingForNetwork::text) co_return LinkResult::copying();

    // Anything else: the link did not take, and the profile is as it was before.
    qCWarning(velorinLog) << "Profile link undone: its first copy failed";
    _applyingMerge = true;
    try {
        QCoro::Task<> undo = _profiles.updateProfile(*profile);
        co_await _requests.run(std::move(undo));
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Profile link not undone:" << e.what();
    }
    _applyingMerge = false;
    co_return LinkResult::failed(restored.message.value_or(QString()));
}

// ---- writes

QCoro::Task<> FirestoreSyncService::_writeAccountProfile(QString uid, std::optional<QString> email,
                                                         std::optional<QString> linkProfileId) {
    const auto& profile = _profiles.activeProfile();
    const Fields fields = accountFields(profile ? profile->name() : defaultDisplayName, email);
    const QString path = userPath(uid);
    QList<FieldTransform> transforms{serverTime(QStringLiteral("updatedAt"))};
    if (linkProfileId) {
        nlohmann::ordered_json elements = nlohmann::ordered_json::array();
        elements.push_back(stringValue(*linkProfileId));
        transforms.append(FieldTransform{QStringLiteral("linkedLocalProfiles"),
                                         FieldTransform::Kind::appendMissingElements, std::move(elements)});
    }

    Write create;
    create.path = path;
    create.fields = fields;
    create.fields["platform"] = stringValue(platformName);
    create.transforms = transforms;
    create.transforms.insert(1, serverTime(QStringLiteral("createdAt")));

    // A profile of this device linked to this account was synced with its document: when that
    // is gone, the account was deleted elsewhere and must not be written back, whichever profile
    // is active.
    const QList<UserProfile> local = _profiles.profiles();
    const bool linkedHere = !linkProfileId && std::any_of(local.begin(), local.end(), [&](const UserProfile& p) {
        return p.linkedAccountId() == uid;
    });
    QCoro::Task<std::optional<Document>> reading = _store->get(path);
    const std::optional<Document> existing = co_await _requests.run(std::move(reading));
    _heard();
    if (!existing && linkedHere) throw AccountGone();
    bool mustCreate = !existing;
    if (existing) {
        Write update;
        update.path = path;
        update.fields = fields;
        update.updateMask = QStringList{QStringLiteral("displayName"), QStringLiteral("email")};
        update.exists = true;
        update.transforms = transforms;
        try {
            QCoro::Task<> write = _commitWithRetry({update});
            co_await std::move(write);
        } catch (const platform::CloudError& e) {
            // Deleted between the read and the update: written whole as for a new account.
            if (!isNotFound(e)) throw;
            if (linkedHere) throw AccountGone();
            mustCreate = true;
        }
    }
    if (mustCreate) {
        QCoro::Task<> write = _commitWithRetry({create});
        co_await std::move(write);
    }
}

QCoro::Task<QList<FirestoreSyncService::PushOperation>> FirestoreSyncService::_itemOperations(QString uid,
                                                                                              ProfileData data,
                                                                                              bool all) {
    QList<PushOperation> operations;
    WorkSlice slice(workSlice, _requests);
    if (!_memo || _memo->uid != uid) {
        _memo = std::make_unique<BuildMemo>();
        _memo->uid = uid;
    }
    BuildMemo& memo = *_memo;
    // What the cloud holds already (a copy: the service may change its own meanwhile).
    const QHash<QString, QByteArray> acknowledged = all ? QHash<QString, QByteArray>() : _digestsFor(uid);
    const QString prefix = userPath(uid) + QLatin1Char('/');

    // The latest deletion of each item, by collection and id.
    QHash<QString, DateTime> deletedAt;
    for (const DeletionRecord& record : data.deletedItems()) {
        const auto found = deletedAt.find(record.key());
        if (found == deletedAt.end()) {
            deletedAt.insert(record.key(), record.deletedAt());
        } else if (found->isBefore(record.deletedAt())) {
            *found = record.deletedAt();
        }
        if (slice.spent()) co_await slice.yield();
    }
    const auto covered = [&](const QString& collectionName, const QString& id, const DateTime& time) {
        const auto found = deletedAt.constFind(collectionName + QLatin1Char(':') + id);
        return found != deletedAt.constEnd() && !found->isBefore(time);
    };

    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Encodes one document's writes; nothing when one is too large for the store.
    const auto encode = [&](const QString& what, QList<Write> writes) -> std::optional<PushOperation> {
        PushOperation operation;
        hash.reset();
        for (const Write& write : writes) {
            const QByteArray& text = write.kind == Write::Kind::update ? write.encodedFields : QByteArray();
            const qsizetype bytes = writeBytes(write, static_cast<std::size_t>(text.size()));
            if (write.kind == Write::Kind::update && documentBytes(write) > maxDocumentBytes) {
                qCWarning(velorinLog).noquote() << "Cloud push skipped" << what << "- too large for one document";
                return std::nullopt;
            }
            operation.bytes += bytes;
            // Everything the write sends goes into the digest, the fields as the very bytes sent.
            const char kind = write.kind == Write::Kind::update ? 'u' : 'r';
            hash.addData(QByteArrayView(&kind, 1));
            hash.addData(write.path.toUtf8());
            hash.addData(text);
            if (write.updateMask) hash.addData(write.updateMask->join(QLatin1Char(',')).toUtf8());
            for (const FieldTransform& transform : write.transforms) {
                hash.addData(transform.fieldPath.toUtf8());
                hash.addData(QByteArray::number(static_cast<int>(transform.kind)));
                hash.addData(QByteArray::fromStdString(transform.elements.dump()));
            }
            if (write.kind == Write::Kind::remove) operation.removedKey = write.path.mid(prefix.size());
        }
        operation.key = writes.last().path.mid(prefix.size());
        operation.digest = hash.result().left(12);
        operation.writes = std::move(writes);
        return operation;
    };
    // One document: left out when the cloud holds what it would write.
    const auto visit = [&](auto& memoOf, const QString& key, const auto& value, auto makeWrites) {
        if (!all) {
            const auto known = memoOf.constFind(key);
            if (known != memoOf.constEnd() && known->first == value) {
                const auto held = acknowledged.constFind(key);
                if (held != acknowledged.constEnd() && *held == known->second) return;
            }
        }
        std::optional<PushOperation> operation = encode(key, makeWrites());
        if (!operation) return;
        memoOf.insert(key, {value, operation->digest});
        if (!all && acknowledged.value(key) == operation->digest) return;
        operations.append(std::move(*operation));
    };
    const auto usableId = [](const QString& collectionName, const QString& id) {
        if (isValidDocumentId(id)) return true;
        qCWarning(velorinLog).noquote() << "Cloud push skipped an item of" << collectionName << "with an unusable id";
        return false;
    };
    // Items that a deletion record covers are not written; the record's own write deletes them.
    const auto item = [&](auto& memoOf, const auto& value, const QString& collectionName, auto fields,
                          const QStringList& clear) {
        if (covered(collectionName, value.id(), itemTime(value))) return;
        if (!usableId(collectionName, value.id())) return;
        visit(memoOf, collectionName + QLatin1Char('/') + value.id(), value, [&] {
            return QList<Write>{setWithMerge(itemPath(uid, collectionName, value.id()), fields(value), true, clear)};
        });
    };
    for (const Bookmark& bookmark : data.bookmarks()) {
        item(memo.bookmarks, bookmark, collection::bookmarks, encodeBookmark, {});
        if (slice.spent()) co_await slice.yield();
    }
    for (const Underline& underline : data.underlines()) {
        item(memo.underlines, underline, collection::underlines, encodeUnderline, {});
        if (slice.spent()) co_await slice.yield();
    }
    for (const VerseMemo& verseMemo : data.memos()) {
        item(memo.memos, verseMemo, collection::memos, encodeMemo, {});
        if (slice.spent()) co_await slice.yield();
    }
    // A note without photos clears photos stored by an earlier write, or they would come back.
    for (const Note& note : data.notes()) {
        item(memo.notes, note, collection::notes, encodeNote, {QStringLiteral("photos")});
        if (slice.spent()) co_await slice.yield();
    }
    for (const ReadingMark& mark : data.readingMarks()) {
        if (!isKnownBookId(mark.bookId()) || mark.chapter() < 1) {
            qCWarning(velorinLog) << "Cloud push skipped a reading mark of an unknown chapter";
            continue;
        }
        visit(memo.readingMarks, collection::readingMarks + QLatin1Char('/') + mark.id(), mark, [&] {
            return QList<Write>{
                setWithMerge(itemPath(uid, collection::readingMarks, mark.id()), encodeReadingMark(mark), false)};
        });
        if (slice.spent()) co_await slice.yield();
    }

    // Items the profile still holds, by collection and id, with their latest time.
    QHash<QString, DateTime> held;
    held.reserve(data.bookmarks().size() + data.underlines().size() + data.memos().size() + data.notes().size());
    const auto hold = [&](const QString& collectionName, const auto& value) {
        const QString key = collectionName + QLatin1Char(':') + value.id();
        const auto found = held.find(key);
        if (found == held.end()) {
            held.insert(key, itemTime(value));
        } else if (found->isBefore(itemTime(value))) {
            *found = itemTime(value);
        }
    };
    for (const Bookmark& bookmark : data.bookmarks()) {
        hold(collection::bookmarks, bookmark);
        if (slice.spent()) co_await slice.yield();
    }
    for (const Underline& underline : data.underlines()) {
        hold(collection::underlines, underline);
        if (slice.spent()) co_await slice.yield();
    }
    for (const VerseMemo& verseMemo : data.memos()) {
        hold(collection::memos, verseMemo);
        if (slice.spent()) co_await slice.yield();
    }
    for (const Note& note : data.notes()) {
        hold(collection::notes, note);
        if (slice.spent()) co_await slice.yield();
    }
    for (const DeletionRecord& record : data.deletedItems()) {
        if (slice.spent()) co_await slice.yield();
        if (!usableId(collection::deletions, record.collection()) || !usableId(collection::deletions, record.itemId()))
            continue;
        // An item edited after its deletion survives: its document must stay.
        bool survives = false;
        if (isItemCollection(record.collection())) {
            const auto kept = held.constFind(record.key());
            survives = kept != held.constEnd() && !covered(record.collection(), record.itemId(), *kept);
        }
        const QString documentId = deletionDocumentId(record);
        // The memo keeps the record together with whether its item survived.
        const DeletionRecord remembered(record.collection() + (survives ? QStringLiteral("+") : QString()),
                                        record.itemId(), record.deletedAt());
        visit(memo.deletions, collection::deletions + QLatin1Char('/') + documentId, remembered, [&] {
            QList<Write> writes;
            if (isItemCollection(record.collection()) && !survives)
                writes.append(removal(itemPath(uid, record.collection(), record.itemId())));
            writes.append(
                setWithMerge(itemPath(uid, collection::deletions, documentId), encodeDeletion(record), false));
            return writes;
        });
    }
    const auto single = [&](const QString& key, QList<Write> writes) {
        std::optional<PushOperation> operation = encode(key, std::move(writes));
        if (operation && (all || acknowledged.value(operation->key) != operation->digest))
            operations.append(std::move(*operation));
    };
    if (const auto& position = data.lastPosition())
        single(collection::readingPosition,
               {setWithMerge(readingPositionPath(uid), encodeReadingPosition(*position), true)});
    single(collection::settings, {setWithMerge(settingsPath(uid), encodeSettings(data.fontSize()), true)});
    co_return operations;
}

namespace {

// A commit's failure as a value, so that every commit in flight is awaited before one is reported.
struct CommitOutcome {
    std::exception_ptr error;
};

QCoro::Task<CommitOutcome> caught(QCoro::Task<> task) {
    CommitOutcome outcome;
    try {
        co_await std::move(task);
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

bool timedOut(const QString& code) {
    return code == QLatin1String("timeout") || code == QLatin1String("DEADLINE_EXCEEDED");
}

// What the service asks to be tried again, and a network that did not carry the request.
bool transient(const QString& code) {
    static const QStringList codes{QStringLiteral("ABORTED"),  QStringLiteral("UNAVAILABLE"),
                                   QStringLiteral("RESOURCE_EXHAUSTED"), QStringLiteral("DEADLINE_EXCEEDED"),
                                   QStringLiteral("network"),  QStringLiteral("timeout"),
                                   QStringLiteral("http-429"), QStringLiteral("http-502"),
                                   QStringLiteral("http-503"), QStringLiteral("http-504")};
    return codes.contains(code);
}

// The code of a failure that may be tried again, or none.
std::optional<QString> transientCode(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::CloudError& e) {
        if (transient(e.code())) return e.code();
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace

std::chrono::milliseconds FirestoreSyncService::_backoff(int attempt) const {
    return _backoff(attempt, _retry.longestPause);
}

std::chrono::milliseconds FirestoreSyncService::_backoff(int attempt, std::chrono::milliseconds longestPause) const {
    // Doubling pauses with jitter, so that devices that failed together do not retry together.
    const qint64 first = std::max<qint64>(1, _retry.firstPause.count());
    const qint64 longest = std::max(first, static_cast<qint64>(longestPause.count()));
    const qint64 full = std::min(longest, first << std::min(attempt - 1, 20));
    const qint64 half = full / 2;
    return std::chrono::milliseconds(half + QRandomGenerator::global()->bounded(full - half + 1));
}

QCoro::Task<> FirestoreSyncService::_pause(int attempt) {
    QCoro::Task<> pause = QCoro::sleepFor(_backoff(attempt));
    co_await _requests.run(std::move(pause));
}

QCoro::Task<> FirestoreSyncService::_commitWithRetry(QList<Write> writes) {
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr error;
        try {
            QCoro::Task<> commit = _store->commit(writes);
            co_await _requests.run(std::move(commit));
        } catch (...) {
            error = std::current_exception();
        }
        _heardFrom(error);
        if (!error) co_return;
        if (!transientCode(error) || attempt >= _retry.attempts) std::rethrow_exception(error);
        co_await _pause(attempt);
    }
}

QCoro::Task<QList<Document>> FirestoreSyncService::_listWithRetry(QString path) {
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr error;
        QList<Document> documents;
        try {
            QCoro::Task<QList<Document>> read = _store->list(path);
            documents = co_await _requests.run(std::move(read));
        } catch (...) {
            error = std::current_exception();
        }
        _heardFrom(error);
        if (!error) co_return documents;
        if (!transientCode(error) || attempt >= _retry.attempts) std::rethrow_exception(error);
        co_await _pause(attempt);
    }
}

void FirestoreSyncService::_acknowledge(const QString& uid, const QList<PushOperation>& operations, qsizetype first,
                                        qsizetype end) {
    // The server acknowledged operations [first, end): the cloud now holds what they wrote.
    QHash<QString, QByteArray>& digests = _digestsFor(uid);
    for (qsizetype i = first; i < end; ++i) {
        const PushOperation& operation = operations[i];
        if (operation.removedKey) digests.remove(*operation.removedKey);
        digests.insert(operation.key, operation.digest);
    }
    if (end > first) _digestsDirty = true;
}

QCoro::Task<> FirestoreSyncService::_commitRange(QString uid, const QList<PushOperation>& operations, qsizetype first,
                                                 qsizetype end) {
    for (int attempt = 1;; ++attempt) {
        QList<Write> batch;
        for (qsizetype i = first; i < end; ++i) batch.append(operations[i].writes);
        std::exception_ptr error;
        try {
            QCoro::Task<> commit = _store->commit(std::move(batch));
            co_await _requests.run(std::move(commit));
        } catch (...) {
            error = std::current_exception();
        }
        _heardFrom(error);
        if (!error) {
            _acknowledge(uid, operations, first, end);
            co_return;
        }
        const std::optional<QString> code = transientCode(error);
        if (!code || attempt >= _retry.attempts) std::rethrow_exception(error);
        co_await _pause(attempt);
        // A commit that ran out of time goes again in halves, so a slow link still gets through.
        if (timedOut(*code) && end - first > 1) {
            const qsizetype middle = first + (end - first) / 2;
            QCoro::Task<> head = _commitRange(uid, operations, first, middle);
            co_await std::move(head);
            QCoro::Task<> tail = _commitRange(uid, operations, middle, end);
            co_await std::move(tail);
            co_return;
        }
    }
}

namespace {

struct InFlight {
    QCoro::Task<CommitOutcome> task;
};

}  // namespace

QCoro::Task<> FirestoreSyncService::_commitWrites(QString uid, QList<PushOperation> operations) {
    WorkSlice slice(workSlice, _requests);
    std::deque<InFlight> flying;
    std::exception_ptr failure;

    qsizetype next = 0;
    while (next < operations.size() && !failure) {
        // One batch: whole operations, at most 500 writes and under the request limit.
        qsizetype writes = 0;
        qsizetype bytes = 0;
        const qsizetype first = next;
        while (next < operations.size()) {
            const PushOperation& operation = operations[next];
            if (next > first &&
                (writes + operation.writes.size() > writesPerBatch || bytes + operation.bytes > maxBatchBytes))
                break;
            writes += operation.writes.size();
            bytes += operation.bytes;
            ++next;
        }
        if (flying.size() == static_cast<std::size_t>(commitsInFlight)) {
            InFlight oldest = std::move(flying.front());
            flying.pop_front();
            const CommitOutcome outcome = co_await std::move(oldest.task);
            if (outcome.error) failure = outcome.error;
            if (failure) break;
        }
        QCoro::Task<> range = _commitRange(uid, operations, first, next);
        flying.push_back(InFlight{caught(std::move(range))});
        // Each commit encodes its request at once; more than one in a row gives the window a turn.
        if (next < operations.size()) {
            try {
                co_await slice.yield();
            } catch (...) {
                failure = std::current_exception();
            }
        }
    }
    // A failure stops new commits; those already sent are awaited to their end and count when
    // acknowledged, however late.
    while (!flying.empty()) {
        InFlight oldest = std::move(flying.front());
        flying.pop_front();
        const CommitOutcome outcome = co_await std::move(oldest.task);
        if (outcome.error && !failure) failure = outcome.error;
    }
    if (!_requests.cancelled()) co_await _saveDigests();
    if (failure) std::rethrow_exception(failure);
}

QHash<QString, QByteArray>& FirestoreSyncService::_digestsFor(const QString& uid) {
    if (_digestsUid == uid) return _digests;
    _digests.clear();
    _digestsUid = uid;
    _digestsDirty = false;
    if (!_digestStore) return _digests;
    try {
        const auto text = _digestStore->getString(digestsKey(uid));
        if (!text) return _digests;
        const JsonTokens tokens = JsonTokens::parse(QStringView(*text));
        // Document and digest by turns: ["bookmarks/b1", "<base64>", ...].
        const JsonView root = tokens.root();
        if (!root.isArray()) return _digests;
        std::optional<QString> key;
        for (JsonView element : root.elements()) {
            if (!element.isString()) continue;
            const std::string_view value = element.string();
            if (!key) {
                key = QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
            } else {
                _digests.insert(*key,
                                QByteArray::fromBase64(QByteArray(value.data(), static_cast<qsizetype>(value.size()))));
                key.reset();
            }
        }
    } catch (const std::exception& e) {
        // Without them the next push writes everything, which is always safe.
        qCWarning(velorinLog) << "Cloud push digests not read:" << e.what();
        _digests.clear();
    }
    return _digests;
}

QCoro::Task<> FirestoreSyncService::_saveDigests() {
    if (!_digestsDirty || !_digestStore || !_digestsUid) co_return;
    _digestsDirty = false;
    platform::PreferenceStore* store = _digestStore;
    const QString key = digestsKey(*_digestsUid);
    // Document and digest by turns: ["bookmarks/b1", "<base64>", ...]. A copy of the table is
    // written out on a worker thread; thousands of entries would hold up the window.
    auto encode = [digests = _digests] {
        JsonWriter writer;
        writer.reserve(static_cast<std::size_t>(digests.size()) * 64 + 2);
        writer.beginArray();
        for (auto it = digests.cbegin(); it != digests.cend(); ++it) {
            writer.string(it.key());
            const QByteArray digest = it.value().toBase64();
            writer.string(std::string_view(digest.constData(), static_cast<std::size_t>(digest.size())));
        }
        writer.endArray();
        const std::string& text = writer.text();
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    };
    QCoro::Task<QByteArray> encoding = runOffThread(std::move(encode));
    const QByteArray text = co_await _requests.run(std::move(encoding));
    try {
        store->setUtf8String(key, text);
    } catch (const std::exception& e) {
        // Kept in memory; a restart then writes everything once.
        qCWarning(velorinLog) << "Cloud push digests not saved:" << e.what();
    }
}

QCoro::Task<> FirestoreSyncService::_noteCloudDigests(QString uid, CloudSnapshot snapshot,
                                                     QHash<QString, QSet<QString>> present) {
    // The writes that would put the pulled records in the cloud are what it holds already.
    const ProfileData held(std::move(snapshot.bookmarks), std::move(snapshot.underlines), std::move(snapshot.memos),
                           std::move(snapshot.notes), std::move(snapshot.deletions), std::move(snapshot.readingMarks),
                           std::nullopt);
    QCoro::Task<QList<PushOperation>> building = _itemOperations(uid, held, true);
    const QList<PushOperation> operations = co_await std::move(building);
    const auto holds = [&](const QString& key) {
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        const auto ids = present.constFind(key.left(slash));
        return ids != present.constEnd() && ids->contains(key.mid(slash + 1));
    };
    QHash<QString, QByteArray>& digests = _digestsFor(uid);
    for (const PushOperation& operation : operations) {
        // Only what a pull reads (not the settings or the reading position).
        if (!holds(operation.key)) continue;
        // A deletion whose item the cloud still holds has not been carried out there.
        if (operation.removedKey && holds(*operation.removedKey)) continue;
        digests.insert(operation.key, operation.digest);
        _digestsDirty = true;
    }
}

void FirestoreSyncService::_forgetMissing(const QString& uid, const QHash<QString, QSet<QString>>& present) {
    QHash<QString, QByteArray>& digests = _digestsFor(uid);
    const qsizetype before = digests.size();
    digests.removeIf([&](const QHash<QString, QByteArray>::iterator& it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        const auto ids = present.constFind(it.key().left(slash));
        return ids != present.constEnd() && !ids->contains(it.key().mid(slash + 1));
    });
    if (digests.size() != before) _digestsDirty = true;
}

}  // namespace velorin
