#include "services/firestore_sync_service.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <vector>

#include "app_platform.h"
#include "models/bible.h"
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

class SyncFailure : public std::runtime_error {
public:
    explicit SyncFailure(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The account document of a linked profile is gone: the account was deleted elsewhere.
class AccountGone : public SyncFailure {
public:
    AccountGone() : SyncFailure(kAccountGone) {}
};

bool accountEnded(const QString& code) {
    return code == QLatin1String("user-not-found") || code == QLatin1String("user-disabled");
}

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
Write setWithMerge(QString path, Fields fields, bool stampSyncedAt, const QStringList& alsoClear = {}) {
    QStringList mask;
    for (auto it = fields.begin(); it != fields.end(); ++it) mask.append(QString::fromStdString(it.key()));
    for (const QString& field : alsoClear) {
        if (!mask.contains(field)) mask.append(field);
    }
    Write write;
    write.path = std::move(path);
    write.fields = std::move(fields);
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

// Roughly the bytes a write adds to a commit request.
qsizetype writeBytes(const Write& write) {
    return write.path.size() + static_cast<qsizetype>(write.fields.dump().size()) + 64 * (write.transforms.size() + 1);
}

qsizetype operationBytes(const QList<Write>& operation) {
    qsizetype bytes = 0;
    for (const Write& write : operation) bytes += writeBytes(write);
    return bytes;
}

struct ListOutcome {
    QList<Document> documents;
    std::exception_ptr error;
};

// Each read catches its own failure so that all six are awaited before one is reported.
QCoro::Task<ListOutcome> listCaught(std::shared_ptr<platform::DocumentStore> store, QString path) {
    ListOutcome outcome;
    try {
        outcome.documents = co_await store->list(path);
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
    : Observable(parent), _profiles(profiles) {}

FirestoreSyncService::~FirestoreSyncService() { dispose(); }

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
    return uid && !_goneAccounts.contains(*uid) && !isPausedForActiveProfile();
}

void FirestoreSyncService::_onLocalChange() {
    if (_applyingMerge || _restoring || _syncing || _suspended) return;
    if (!_maySync()) return;
    const auto key = _profileKey();
    if (!key) return;
    if (key == _restoredKey) {
        _pushDebounce.start(
            [this] { runGuarded("Cloud push", [this] { return _queued([this] { return syncToCloud(); }); }); });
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
}

void FirestoreSyncService::_queueRestore(bool force) {
    runGuarded("Cloud restore", [this, force] { return restoreForActiveProfile(force); });
}

void FirestoreSyncService::_onSessionEnded(const QString& uid, const QString& code) {
    if (accountEnded(code)) _accountGone(uid);
}

void FirestoreSyncService::_accountGone(const QString& uid) {
    if (_goneAccounts.contains(uid)) return;
    _goneAccounts.insert(uid);
    qCWarning(velorinLog) << "The signed-in account no longer exists; sync stopped";
    _pushDebounce.cancel();
    if (_currentUid() == uid) _periodicRestore.reset();
    unlinkProfilesOf(uid);
    _setState(SyncState{SyncStatus::error, kAccountGone, _state.lastSyncTime});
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
                co_await _profiles.updateProfile(profile);
            } catch (...) {
                error = std::current_exception();
            }
            _applyingMerge = false;
            if (error) std::rethrow_exception(error);
        }
    });
}

std::unique_ptr<ClockTimer> FirestoreSyncService::_watchForStall() {
    // A store that does not answer shows as waiting for the network after the usual 8 seconds,
    // while the request itself goes on to its own end.
    return Clock::instance().schedule(serverAckTimeout, [this] {
        _setState(SyncState{SyncStatus::offline, WaitingForNetwork::text, _state.lastSyncTime});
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
    SyncResult result;
    std::exception_ptr error;
    try {
        QCoro::Task<SyncResult> run = body();
        result = co_await std::move(run);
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
    auto stall = _watchForStall();
    try {
        if (!_profiles.profileData()) throw SyncFailure(kNoData);
        const QStringList names{collection::bookmarks, collection::underlines, collection::memos,
                                collection::notes,     collection::deletions,  collection::readingMarks};
        std::vector<QCoro::Task<ListOutcome>> reads;
        for (const QString& name : names) reads.push_back(listCaught(_store, userCollectionPath(*uid, name)));
        QList<ListOutcome> outcomes;
        for (auto& read : reads) outcomes.append(co_await std::move(read));
        stall.reset();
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
        // The data as it stands now, so that a change made during the reads is merged too.
        const auto& current = _profiles.profileData();
        if (!current) throw SyncFailure(kNoData);
        ProfileData merged = mergeCloudIntoLocal(snapshot, *current);
        _applyingMerge = true;
        std::exception_ptr applyError;
        try {
            co_await _profiles.applyMergedData(std::move(merged));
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
    stall.reset();
    if (failure) {
        _setState(SyncState{failureStatus, failure, _state.lastSyncTime});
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
    auto stall = _watchForStall();
    try {
        const auto data = _profiles.profileData();
        if (!data) throw SyncFailure(kNoData);
        const std::optional<QString> email = user->isAnonymous ? std::nullopt : user->email;
        co_await _writeAccountProfile(user->uid, email);
        QList<QList<Write>> operations = _itemOperations(user->uid, *data);
        co_await _commitWrites(std::move(operations));
    } catch (const AccountGone&) {
        gone = true;
        failure = kAccountGone;
    } catch (const std::exception& e) {
        failureStatus = syncStatusForError(e);
        failure = stateMessage(e, failureStatus);
        qCWarning(velorinLog) << "Cloud push failed:" << e.what();
    }
    stall.reset();
    if (gone) {
        _syncing = false;
        _accountGone(user->uid);
        co_return SyncResult::failed(*failure);
    }
    if (failure) {
        _setState(SyncState{failureStatus, failure, _state.lastSyncTime});
        _syncing = false;
        co_return SyncResult::failed(*failure);
    }
    _setState(SyncState{SyncStatus::idle, QStringLiteral("Synced successfully"), DateTime::now()});
    _syncing = false;
    co_return SyncResult::ok();
}

QCoro::Task<LinkResult> FirestoreSyncService::linkLocalProfile() {
    if (!_ready) co_return LinkResult::failed(kNotAvailable);
    const auto user = _auth ? _auth->currentUser() : std::nullopt;
    if (!user || user->uid.isEmpty()) co_return LinkResult::failed(kNotAuthenticated);
    const auto profile = _profiles.activeProfile();
    if (!profile) co_return LinkResult::failed(kNoProfile);

    std::optional<QString> failure;
    SyncResult restored;
    try {
        const std::optional<QString> email = user->isAnonymous ? std::nullopt : user->email;
        co_await _writeAccountProfile(user->uid, email, profile->id());
        // Only the profile's link changes here; the forced restore below pushes.
        _applyingMerge = true;
        std::exception_ptr updateError;
        try {
            UserProfile linked = profile->copyWith(
                {.linkedAccountId = user->uid, .linkedAccountEmail = user->email, .linkedAt = DateTime::now()});
            co_await _profiles.updateProfile(std::move(linked));
        } catch (...) {
            updateError = std::current_exception();
        }
        _applyingMerge = false;
        if (updateError) std::rethrow_exception(updateError);
        _restoredKey.reset();
        restored = co_await restoreForActiveProfile(true);
    } catch (const std::exception& e) {
        failure = stateMessage(e, syncStatusForError(e));
        qCWarning(velorinLog) << "Profile link failed:" << e.what();
    }
    if (failure) co_return LinkResult::failed(*failure);
    if (!restored.success) co_return LinkResult::failed(restored.message.value_or(QString()));
    co_return LinkResult::ok();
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
    const std::optional<Document> existing = co_await _store->get(path);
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
            QCoro::Task<> write = _store->commit({update});
            co_await awaitServerAck(std::move(write));
        } catch (const platform::CloudError& e) {
            // Deleted between the read and the update: written whole as for a new account.
            if (!isNotFound(e)) throw;
            if (linkedHere) throw AccountGone();
            mustCreate = true;
        }
    }
    if (mustCreate) {
        QCoro::Task<> write = _store->commit({create});
        co_await awaitServerAck(std::move(write));
    }
}

QList<QList<Write>> FirestoreSyncService::_itemOperations(const QString& uid, const ProfileData& data) const {
    QList<QList<Write>> operations;
    const QList<DeletionRecord>& deletions = data.deletedItems();
    const auto add = [&](const QString& what, QList<Write> operation) {
        for (const Write& write : operation) {
            if (write.kind == Write::Kind::update && writeBytes(write) > maxDocumentBytes) {
                qCWarning(velorinLog).noquote() << "Cloud push skipped" << what << "- too large for one document";
                return;
            }
        }
        operations.append(std::move(operation));
    };
    const auto usableId = [](const QString& collectionName, const QString& id) {
        if (isValidDocumentId(id)) return true;
        qCWarning(velorinLog).noquote() << "Cloud push skipped an item of" << collectionName << "with an unusable id";
        return false;
    };
    // Items that a deletion record covers are not written; the record's own write deletes them.
    const auto items = [&](const auto& list, const QString& collectionName, auto encode, const QStringList& clear) {
        for (const auto& item : list) {
            if (isCoveredByDeletion(deletions, collectionName, item.id(), itemTime(item))) continue;
            if (!usableId(collectionName, item.id())) continue;
            add(collectionName + QLatin1Char('/') + item.id(),
                {setWithMerge(itemPath(uid, collectionName, item.id()), encode(item), true, clear)});
        }
    };
    items(data.bookmarks(), collection::bookmarks, bookmarkFields, {});
    items(data.underlines(), collection::underlines, underlineFields, {});
    items(data.memos(), collection::memos, memoFields, {});
    // A note without photos clears photos stored by an earlier write, or they would come back.
    for (const Note& note : data.notes()) {
        if (isCoveredByDeletion(deletions, collection::notes, note.id(), note.updatedAt())) continue;
        if (!usableId(collection::notes, note.id())) continue;
        add(collection::notes + QLatin1Char('/') + note.id(),
            {setWithMerge(itemPath(uid, collection::notes, note.id()), noteFields(note), true,
                          {QStringLiteral("photos")})});
    }
    for (const ReadingMark& mark : data.readingMarks()) {
        if (!isKnownBookId(mark.bookId()) || mark.chapter() < 1) {
            qCWarning(velorinLog) << "Cloud push skipped a reading mark of an unknown chapter";
            continue;
        }
        add(mark.id(),
            {setWithMerge(itemPath(uid, collection::readingMarks, mark.id()), readingMarkFields(mark), false)});
    }

    // Ids of items the profile still holds, by collection, to keep their documents.
    QHash<QString, QHash<QString, DateTime>> held;
    const auto hold = [&](const QString& collectionName, const auto& list) {
        auto& ids = held[collectionName];
        for (const auto& item : list) {
            const auto found = ids.find(item.id());
            if (found == ids.end() || found->isBefore(itemTime(item))) ids.insert(item.id(), itemTime(item));
        }
    };
    hold(collection::bookmarks, data.bookmarks());
    hold(collection::underlines, data.underlines());
    hold(collection::memos, data.memos());
    hold(collection::notes, data.notes());
    for (const DeletionRecord& record : deletions) {
        if (!usableId(collection::deletions, record.collection()) || !usableId(collection::deletions, record.itemId()))
            continue;
        QList<Write> operation;
        if (isItemCollection(record.collection())) {
            const auto& ids = held[record.collection()];
            const auto kept = ids.constFind(record.itemId());
            // An item edited after its deletion survives: its document must stay.
            const bool survives =
                kept != ids.constEnd() && !isCoveredByDeletion(deletions, record.collection(), record.itemId(), *kept);
            if (!survives) operation.append(removal(itemPath(uid, record.collection(), record.itemId())));
        }
        operation.append(setWithMerge(itemPath(uid, collection::deletions, deletionDocumentId(record)),
                                      deletionFields(record), false));
        add(deletionDocumentId(record), std::move(operation));
    }
    if (const auto& position = data.lastPosition())
        add(collection::readingPosition,
            {setWithMerge(readingPositionPath(uid), readingPositionFields(*position), true)});
    add(collection::settings, {setWithMerge(settingsPath(uid), settingsFields(data.fontSize()), true)});
    return operations;
}

QCoro::Task<> FirestoreSyncService::_commitBatch(QList<Write> batch) {
    QCoro::Task<> write = _store->commit(std::move(batch));
    co_await awaitServerAck(std::move(write));
}

QCoro::Task<> FirestoreSyncService::_commitWrites(QList<QList<Write>> operations) {
    QList<Write> batch;
    int batchOperations = 0;
    qsizetype batchBytes = 0;
    for (QList<Write>& operation : operations) {
        const qsizetype bytes = operationBytes(operation);
        if (batchOperations > 0 && batchBytes + bytes > maxBatchBytes) {
            QList<Write> full = std::exchange(batch, {});
            co_await _commitBatch(std::move(full));
            batchOperations = 0;
            batchBytes = 0;
        }
        batch.append(std::move(operation));
        batchBytes += bytes;
        if (++batchOperations == operationsPerBatch) {
            QList<Write> full = std::exchange(batch, {});
            co_await _commitBatch(std::move(full));
            batchOperations = 0;
            batchBytes = 0;
        }
    }
    if (batchOperations > 0) co_await _commitBatch(std::move(batch));
}

}  // namespace velorin
