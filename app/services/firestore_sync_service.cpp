#include "services/firestore_sync_service.h"

#include <algorithm>

#include "app_platform.h"
#include "platform/auth_client.h"
#include "platform/cloud_core.h"
#include "platform/cloud_error.h"
#include "platform/document_store.h"
#include "platform/log.h"
#include "services/cloud/cloud_documents.h"
#include "services/cloud/cloud_merge.h"
#include "services/guarded_task.h"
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
            code == QLatin1String("network-request-failed"))
            return SyncStatus::offline;
    }
    return SyncStatus::error;
}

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
    : Observable(parent), _profiles(profiles) {
    _pacing.setStallHandlers(
        [this] { _setState(SyncState{SyncStatus::offline, WaitingForNetwork::text, _state.lastSyncTime}); },
        [this] {
            if (_state.status == SyncStatus::offline)
                _setState(SyncState{SyncStatus::syncing, std::nullopt, _state.lastSyncTime});
        });
}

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
    if (!uid || _accounts.isGone(*uid) || _accounts.isDisabled(*uid) || isPausedForActiveProfile()) return false;
    const auto key = _profileKey();
    return !key || !_accounts.isHeldBack(*key);
}

bool FirestoreSyncService::isAccountGone(const QString& uid) const { return _accounts.isGone(uid); }

bool FirestoreSyncService::isAccountDisabled(const QString& uid) const { return _accounts.isDisabled(uid); }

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
    if (uid && _accounts.markEnabled(*uid)) emit accountFateChanged();
    // The deleted account's user is gone: nothing may stay linked to it.
    if (_suspended && _deletingUid && previous == _deletingUid && !uid) unlinkProfilesOf(*_deletingUid);
    _deletingUid.reset();
    _suspended = false;
    _restoredKey.reset();
    _refusedKey.reset();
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
    _pacing.cancelRerun();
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
    if (!_accounts.markDisabled(uid)) return;
    qCWarning(velorinLog) << "The signed-in account was turned off; sync paused";
    _pushDebounce.cancel();
    if (_currentUid() == uid) _periodicRestore.reset();
    // The links stay: the account comes back when it is turned on again.
    _setState(SyncState{SyncStatus::paused, kAccountDisabled, _state.lastSyncTime});
    emit accountFateChanged();
    emit accountDisabled();
}

void FirestoreSyncService::_accountGone(const QString& uid) {
    if (!_accounts.markGone(uid)) return;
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
            QCoro::Task<> update = _updateQuietly(profile);
            co_await std::move(update);
        }
    });
}

void FirestoreSyncService::_scheduleRerun() {
    if (_suspended) return;
    _pacing.scheduleRerun([this] {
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
    // A copy too large to read is read again only by the periodic pull (or a link).
    if (!force && key && key == _refusedKey) co_return SyncResult::failed(CopyTooLarge::text);

    _restoring = true;
    SyncResult result;
    std::exception_ptr error;
    try {
        result = co_await pullFromCloud();
        _refusedKey.reset();
        if (!result.success && result.message == CopyTooLarge::text) _refusedKey = key;
        if (result.success) {
            _restoredKey = key;
            result = co_await syncToCloud();
            // The profile is in the account: a link of it that waits need wait no more.
            if (result.success && key) _link.copied(*key);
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
    cloud::RetryPacing::StallWatch stall(_pacing);
    try {
        if (!_profiles.profileData()) throw SyncFailure(kNoData);
        QCoro::Task<cloud::PulledCloud> reading = _pull.read(*_store, *uid);
        cloud::PulledCloud pulled = co_await std::move(reading);
        stall.end();
        // Another account's records must not enter this profile, to be pushed to the new account.
        if (_currentUid() != uid) throw SyncFailure(kNotAuthenticated);
        _accounts.forgetMissing(*uid, pulled.present);
        const CloudSnapshot snapshot = pulled.snapshot;
        // What the cloud holds now, so that the push after this pull writes only what the merge
        // changes.
        QCoro::Task<> noting = _noteCloudDigests(*uid, std::move(pulled));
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
    cloud::RetryPacing::StallWatch stall(_pacing);
    try {
        const auto data = _profiles.profileData();
        if (!data) throw SyncFailure(kNoData);
        // A local change from here on asks for another push after this one.
        _pushedSerial = _changeSerial;
        const std::optional<QString> email = user->isAnonymous ? std::nullopt : user->email;
        co_await _writeAccountProfile(user->uid, email);
        // Only documents whose content changed since their last acknowledged write go.
        // What the cloud holds already (a copy: the service may change its own meanwhile).
        QCoro::Task<QList<PushOperation>> building =
            _planner.operations(user->uid, *data, _accounts.digestsFor(user->uid), false);
        QList<PushOperation> operations = co_await std::move(building);
        const QString uid = user->uid;
        cloud::PushCommitter::Acknowledged acknowledged = [this, uid](const QList<PushOperation>& done,
                                                                       qsizetype first, qsizetype end) {
            _accounts.acknowledge(uid, done, first, end);
        };
        // A push stops between batches once the account or the profile may no longer sync.
        const std::function<bool()> wanted = [this, uid] { return _currentUid() == uid && _maySync(); };
        QCoro::Task<> committing =
            _committer.commit(_store, std::move(operations), std::move(acknowledged), wanted);
        std::exception_ptr commitError;
        try {
            co_await std::move(committing);
        } catch (...) {
            commitError = std::current_exception();
        }
        if (!_requests.cancelled()) co_await _accounts.saveDigests(_requests);
        if (commitError) std::rethrow_exception(commitError);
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
        _pacing.runSucceeded();
        _setState(SyncState{SyncStatus::idle, QStringLiteral("Synced successfully"), DateTime::now()});
    }
    if (_changeSerial != _pushedSerial && !_suspended && _maySync() && _profileKey() == _restoredKey) _schedulePush();
    if (failure) co_return SyncResult::failed(*failure);
    co_return SyncResult::ok();
}

QCoro::Task<LinkResult> FirestoreSyncService::linkLocalProfile() {
    if (!_ready) co_return LinkResult::failed(kNotAvailable);
    const auto user = _auth ? _auth->currentUser() : std::nullopt;
    if (!user || user->uid.isEmpty()) co_return LinkResult::failed(kNotAuthenticated);
    const std::optional<UserProfile> profile = _profiles.activeProfile();
    if (!profile) co_return LinkResult::failed(kNoProfile);

    const QString key = user->uid + QLatin1Char(':') + profile->id();
    // Asking for the link again lifts the hold of an earlier one that failed.
    _accounts.release(key);
    cloud::AccountLink::Steps steps{
        .mark = [this, user = *user, profile = *profile] { return _markLink(user, profile); },
        .copy = [this, user = *user, id = profile->id()] { return _firstCopy(user, id); },
        .undo = [this, key, profile = *profile] { return _undoLink(key, profile); },
    };
    QCoro::Task<LinkResult> linking = _link.run(key, std::move(steps));
    const LinkResult result = co_await std::move(linking);
    co_return result;
}

QCoro::Task<std::optional<QString>> FirestoreSyncService::_markLink(platform::AuthUser user, UserProfile profile) {
    std::optional<QString> failure;
    // Until the account document carries the link, a missing one means a new account, not one
    // deleted elsewhere.
    _unconfirmedAccounts.insert(user.uid);
    try {
        // Only the profile's link changes here; the copy that follows pushes.
        UserProfile linked = profile.copyWith(
            {.linkedAccountId = user.uid, .linkedAccountEmail = user.email, .linkedAt = DateTime::now()});
        QCoro::Task<> update = _updateQuietly(std::move(linked));
        co_await std::move(update);
        _restoredKey.reset();
    } catch (const std::exception& e) {
        failure = stateMessage(e, syncStatusForError(e));
        qCWarning(velorinLog) << "Profile link failed:" << e.what();
    }
    co_return failure;
}

QCoro::Task<SyncResult> FirestoreSyncService::_firstCopy(platform::AuthUser user, QString profileId) {
    std::optional<QString> failure;
    try {
        const std::optional<QString> email = user.isAnonymous ? std::nullopt : user.email;
        QCoro::Task<> writing = _writeAccountProfile(user.uid, email, profileId);
        co_await std::move(writing);
    } catch (const std::exception& e) {
        failure = stateMessage(e, syncStatusForError(e));
        qCWarning(velorinLog) << "Account document of the link not written:" << e.what();
    }
    // Without the network the copy still starts: it waits and runs again by itself.
    if (failure && *failure != WaitingForNetwork::text) co_return SyncResult::failed(*failure);
    QCoro::Task<SyncResult> restoring = restoreForActiveProfile(true);
    const SyncResult restored = co_await std::move(restoring);
    co_return restored;
}

QCoro::Task<> FirestoreSyncService::_undoLink(QString key, UserProfile profile) {
    // Nothing more of the profile goes to the account, a push already running included.
    _accounts.holdBack(key);
    _pushDebounce.cancel();
    QCoro::Task<> update = _updateQuietly(std::move(profile));
    co_await std::move(update);
}

QCoro::Task<> FirestoreSyncService::_updateQuietly(UserProfile profile) {
    _applyingMerge = true;
    std::exception_ptr error;
    try {
        QCoro::Task<> update = _profiles.updateProfile(std::move(profile));
        co_await _requests.run(std::move(update));
    } catch (...) {
        error = std::current_exception();
    }
    _applyingMerge = false;
    if (error) std::rethrow_exception(error);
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
    const bool linkedHere = !linkProfileId && !_unconfirmedAccounts.contains(uid) &&
                            std::any_of(local.begin(), local.end(),
                                        [&](const UserProfile& p) { return p.linkedAccountId() == uid; });
    QCoro::Task<std::optional<Document>> reading = _store->get(path);
    const std::optional<Document> existing = co_await _requests.run(std::move(reading));
    _pacing.heard();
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
            QCoro::Task<> write = _pacing.commit(*_store, {update});
            co_await std::move(write);
        } catch (const platform::CloudError& e) {
            // Deleted between the read and the update: written whole as for a new account.
            if (!isNotFound(e)) throw;
            if (linkedHere) throw AccountGone();
            mustCreate = true;
        }
    }
    if (mustCreate) {
        QCoro::Task<> write = _pacing.commit(*_store, {create});
        co_await std::move(write);
    }
    _unconfirmedAccounts.remove(uid);
}

QCoro::Task<> FirestoreSyncService::_noteCloudDigests(QString uid, cloud::PulledCloud pulled) {
    // The writes that would put the pulled records in the cloud are what it holds already.
    CloudSnapshot& snapshot = pulled.snapshot;
    const ProfileData held(std::move(snapshot.bookmarks), std::move(snapshot.underlines), std::move(snapshot.memos),
                           std::move(snapshot.notes), std::move(snapshot.deletions), std::move(snapshot.readingMarks),
                           std::nullopt);
    QCoro::Task<QList<PushOperation>> building = _planner.operations(uid, held, {}, true);
    const QList<PushOperation> operations = co_await std::move(building);
    _accounts.noteHeld(uid, operations, pulled.present);
}

}  // namespace velorin
