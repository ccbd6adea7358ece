#pragma once
// Keeps the active local profile and the signed-in account's cloud documents in step: pushes the
// whole profile 2 seconds after the last local change, pulls and merges before the first push
// for each account and profile, every 300 seconds while someone is signed in, and after a link.
// A push or pull that the network failed runs again by itself after pauses that double.
// Results are values; no operation fails to its caller except where a method says so. Created
// over the profile store at start and initialised only when the cloud is ready. UI thread only.
#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include "models/date_time.h"
#include "models/profile_records.h"
#include "services/clock.h"
#include "platform/request_owner.h"
#include "services/cloud/account_link.h"
#include "services/cloud/account_state.h"
#include "services/cloud/cloud_merge.h"
#include "services/cloud/cloud_pull.h"
#include "services/cloud/push_plan.h"
#include "services/cloud/retry_pacing.h"
#include "services/cloud/server_ack.h"
#include "services/cloud/sync_results.h"
#include "services/observable.h"

namespace velorin::platform {
class AuthClient;
struct AuthUser;
class PreferenceStore;
class DocumentStore;
struct Write;
struct Document;
}  // namespace velorin::platform

namespace velorin {

class ProfileService;

// `paused`: the active profile is linked to an account that is not the one signed in.
enum class SyncStatus { idle, syncing, offline, error, paused };

struct SyncState {
    SyncStatus status = SyncStatus::idle;
    std::optional<QString> message;
    std::optional<DateTime> lastSyncTime;
};

// `offline` for WaitingForNetwork and the store's "unavailable", `error` for anything else.
SyncStatus syncStatusForError(const std::exception& error);

class FirestoreSyncService : public Observable {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds pushDelay{2000};
    static constexpr std::chrono::milliseconds restorePeriod{300000};
    static constexpr int writesPerBatch = cloud::PushCommitter::writesPerBatch;
    static constexpr int commitsInFlight = cloud::PushCommitter::commitsInFlight;
    static constexpr std::chrono::milliseconds workSlice = cloud::PushPlanner::workSlice;
    // The digests of what this installation last wrote to an account's documents.
    static QString digestsKey(const QString& uid) { return cloud::AccountState::digestsKey(uid); }
    static constexpr qsizetype maxDocumentBytes = cloud::PushPlanner::maxDocumentBytes;
    static constexpr qsizetype maxBatchBytes = cloud::PushCommitter::maxBatchBytes;

    explicit FirestoreSyncService(ProfileService& profiles, QObject* parent = nullptr);
    // Where the digests of acknowledged writes are kept across starts; without one they live in
    // memory only, and the first push after a start writes everything.
    void setDigestStore(platform::PreferenceStore* store) { _accounts.setDigestStore(store); }
    // Ends every wait of a running restore or push first: nothing resumes into a service that
    // is gone.
    ~FirestoreSyncService() override;

    using RetryPolicy = cloud::RetryPolicy;
    void setRetryPolicy(RetryPolicy policy) { _pacing.setPolicy(policy); }
    // What one pull may hold at once and its pages, in place of the pull's own bounds.
    void setPullBounds(qint64 heldBytes, int pages) { _pull.setBounds(heldBytes, pages); }

    bool isReady() const { return _ready; }
    const SyncState& state() const { return _state; }
    bool isAuthenticated() const;

    // Takes the default cloud app's clients. Catches its own failures, logs them and stays not
    // ready; a second call does nothing.
    QCoro::Task<> initialize();
    // The same with given clients (tests, or a build without the app registry).
    QCoro::Task<> initialize(std::shared_ptr<platform::DocumentStore> store,
                             std::shared_ptr<platform::AuthClient> auth);

    // Queued behind earlier restores; never two at once. An unexpected failure outside the pull
    // and the push reaches the caller.
    QCoro::Task<SyncResult> restoreForActiveProfile(bool force = false);
    QCoro::Task<SyncResult> pullFromCloud();
    QCoro::Task<SyncResult> syncToCloud();
    // Records the active profile's link to the signed-in account and merges at once. Once the
    // link is recorded, waits for the merge and the copy at most `serverAckTimeout`; the copy goes
    // on after that. A link that fails for any other reason than the network leaves the profile
    // unlinked.
    QCoro::Task<LinkResult> linkLocalProfile();

    // Stops both timers and every listener.
    void dispose();
    // Before the account's documents are deleted: stops the timers, waits for a running restore
    // or push, and writes nothing more until another user signs in. Once the signed-in user is
    // gone, the local profiles linked to the deleted account are unlinked.
    QCoro::Task<> suspendForAccountDeletion();

    // The active profile is linked to an account other than the one signed in (or nobody is
    // signed in): its data is neither pushed nor pulled until that account signs in again.
    bool isPausedForActiveProfile() const;
    // Clears the link of every local profile linked to `uid`; their data stays.
    void unlinkProfilesOf(const QString& uid);
    // The account `uid` no longer exists (deleted elsewhere), as found here or told by a caller
    // that met it: nothing is written to it again and the profiles linked to it are unlinked.
    bool isAccountGone(const QString& uid) const;
    void noteAccountGone(const QString& uid);
    // The account `uid` was turned off: sync waits and the links stay until it signs in again.
    bool isAccountDisabled(const QString& uid) const;

signals:
    // The signed-in account no longer exists (deleted elsewhere): sync stopped and the profiles
    // linked to it were unlinked.
    void accountDeleted();
    // The signed-in account was turned off: sync paused, the profiles keep their link.
    void accountDisabled();
    // What isAccountGone or isAccountDisabled says of some account changed.
    void accountFateChanged();

private:
    QCoro::Task<SyncResult> _restoreBody(bool force);
    QCoro::Task<> _writeAccountProfile(QString uid, std::optional<QString> email,
                                       std::optional<QString> linkProfileId = std::nullopt);
    // Marks `profile` linked to `user`'s account on this device; the sentence of a failure, or none.
    QCoro::Task<std::optional<QString>> _markLink(platform::AuthUser user, UserProfile profile);
    // The account document of a link, then the first copy.
    QCoro::Task<SyncResult> _firstCopy(platform::AuthUser user, QString profileId);
    QCoro::Task<> _undoLink(QString key, UserProfile profile);
    // Hands the profile store a change that is no local change to push.
    QCoro::Task<> _updateQuietly(UserProfile profile);
    // After a pull: the digests of the documents as the cloud holds them.
    QCoro::Task<> _noteCloudDigests(QString uid, cloud::PulledCloud pulled);
    // After a push or pull that the network failed: runs the copy again after a pause.
    void _scheduleRerun();

    // Runs `body` after every run queued before it has finished.
    QCoro::Task<SyncResult> _queued(std::function<QCoro::Task<SyncResult>()> body);
    struct TurnAwaiter;
    TurnAwaiter _takeTurn();
    void _releaseTurn();

    void _onLocalChange();
    void _schedulePush();
    void _onUserChanged();
    void _onSessionEnded(const QString& uid, const QString& code);
    void _accountGone(const QString& uid);
    void _accountDisabled(const QString& uid);
    // Whether the active profile's data may go to or come from the signed-in account now.
    bool _maySync() const;
    void _startPeriodicRestore();
    void _stopTimers();
    void _queueRestore(bool force);
    void _setState(SyncState state);
    std::optional<QString> _profileKey() const;
    std::optional<QString> _currentUid() const;

    ProfileService& _profiles;
    std::shared_ptr<platform::DocumentStore> _store;
    std::shared_ptr<platform::AuthClient> _auth;
    SyncState _state;
    bool _initialized = false;
    bool _ready = false;
    bool _restoring = false;
    bool _syncing = false;
    // While merged data is handed to the profile store: its notification is not a local change.
    bool _applyingMerge = false;
    bool _suspended = false;
    std::optional<QString> _deletingUid;
    // Accounts a profile was just linked to, whose document may not exist yet.
    QSet<QString> _unconfirmedAccounts;
    std::optional<QString> _restoredKey;
    // The profile key whose last pull met a copy too large to read.
    std::optional<QString> _refusedKey;
    // Local changes seen, and how many of them the running or last push took.
    quint64 _changeSerial = 0;
    quint64 _pushedSerial = 0;
    std::optional<QString> _seenUid;
    Debounce _pushDebounce{pushDelay};
    std::unique_ptr<ClockTimer> _periodicRestore;
    QList<QMetaObject::Connection> _connections;

    bool _queueBusy = false;
    std::deque<std::coroutine_handle<>> _queueWaiters;
    platform::RequestOwner _requests;
    cloud::RetryPacing _pacing{_requests};
    cloud::AccountState _accounts;
    cloud::CloudPull _pull{_pacing};
    cloud::PushPlanner _planner{_requests};
    cloud::PushCommitter _committer{_requests, _pacing};
    cloud::AccountLink _link{_requests};
};

}  // namespace velorin
