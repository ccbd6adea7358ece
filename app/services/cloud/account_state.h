#pragma once
// What the sync service knows of accounts: those found gone (deleted elsewhere) or turned off,
// and per account the digests of what this installation last wrote to its documents, kept
// across starts in the preference store when one is given. UI thread only; nothing throws.
#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

#include "platform/request_owner.h"
#include "services/cloud/push_plan.h"

namespace velorin::platform {
class PreferenceStore;
}

namespace velorin::cloud {

class AccountState {
public:
    // The preference key of an account's digests.
    static QString digestsKey(const QString& uid) { return QStringLiteral("sync_digests_") + uid; }
    // Without a store the digests live in memory only, and the first push after a start writes
    // everything.
    void setDigestStore(platform::PreferenceStore* store) { _digestStore = store; }

    bool isGone(const QString& uid) const { return _gone.contains(uid); }
    bool isDisabled(const QString& uid) const { return _disabled.contains(uid); }
    // Each gives whether anything changed.
    bool markGone(const QString& uid);
    bool markDisabled(const QString& uid);
    bool markEnabled(const QString& uid) { return _disabled.remove(uid); }

    // A profile whose link to an account failed keeps its data from that account, by profile key
    // ("uid:profile id"), until a link of it succeeds.
    void holdBack(const QString& key) { _heldBack.insert(key); }
    void release(const QString& key) { _heldBack.remove(key); }
    bool isHeldBack(const QString& key) const { return _heldBack.contains(key); }

    // The digests of `uid`, read from the store when another account's were held.
    Digests& digestsFor(const QString& uid);
    // The server acknowledged operations [first, end): the cloud now holds what they wrote.
    void acknowledge(const QString& uid, const QList<PushOperation>& operations, qsizetype first, qsizetype end);
    // After a pull: the writes that would put the pulled records in the cloud are what it holds
    // already; `present` gives per collection the ids of the documents read.
    void noteHeld(const QString& uid, const QList<PushOperation>& operations,
                  const QHash<QString, QSet<QString>>& present);
    // After a pull: documents the cloud no longer holds lose their digest, so they are written.
    void forgetMissing(const QString& uid, const QHash<QString, QSet<QString>>& present);
    // Writes the digests to the store when they changed; encoded on a worker thread.
    QCoro::Task<> saveDigests(platform::RequestOwner& requests);

private:
    QSet<QString> _gone;
    QSet<QString> _disabled;
    QSet<QString> _heldBack;
    Digests _digests;
    std::optional<QString> _digestsUid;
    bool _digestsDirty = false;
    platform::PreferenceStore* _digestStore = nullptr;
};

}  // namespace velorin::cloud
