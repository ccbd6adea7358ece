/*
 * Keeps the sync service's per-account sets, and the push digests of one account at a time.
 * digestsFor swaps in another account's table when a different uid is asked for, reading it from
 * the preference store as a JSON array that alternates document keys and base64 digests.
 * acknowledge, noteHeld and forgetMissing each call digestsFor with their uid first, edit that
 * table, and set the dirty flag. saveDigests writes the table back only while that flag is set.
 */
#include "services/cloud/account_state.h"

#include "models/json_view.h"
#include "platform/log.h"
#include "platform/preference_store.h"
#include "services/off_thread.h"

namespace velorin::cloud {

bool AccountState::markGone(const QString& uid) {
    // Gone outranks disabled: marking an account gone clears its disabled mark, and markDisabled
    // refuses an account that is gone.
    if (_gone.contains(uid)) return false;
    _gone.insert(uid);
    _disabled.remove(uid);
    return true;
}

bool AccountState::markDisabled(const QString& uid) {
    if (_gone.contains(uid) || _disabled.contains(uid)) return false;
    _disabled.insert(uid);
    return true;
}

Digests& AccountState::digestsFor(const QString& uid) {
    // The same uid gets the held table back, unsaved edits included. Another uid clears the table
    // without saving it, so saveDigests has to run before the switch for those edits to reach the
    // store.
    if (_digestsUid == uid) return _digests;
    _digests.clear();
    _digestsUid = uid;
    // A table just read from the store matches the store, so it starts clean.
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
            // Elements that are not strings are skipped without breaking the key/digest pairing. A
            // key left at the end with no digest is dropped.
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
        // Entries read before the error are thrown away, so no partial table is kept.
        _digests.clear();
    }
    return _digests;
}

QCoro::Task<> AccountState::saveDigests(platform::RequestOwner& requests) {
    if (!_digestsDirty || !_digestStore || !_digestsUid) co_return;
    // The flag is cleared before the await. An edit made while encoding runs sets it again, and
    // the next call saves that edit.
    _digestsDirty = false;
    platform::PreferenceStore* store = _digestStore;
    // The store and key are fixed before the suspension, so the text is written under the account
    // whose table was copied, even if another uid is asked for meanwhile.
    const QString key = digestsKey(*_digestsUid);
    // Document and digest by turns: ["bookmarks/b1", "<base64>", ...]. A copy of the table is
    // written out on a worker thread; thousands of entries would hold up the window.
    auto encode = [digests = _digests] {
        JsonWriter writer;
        // The size is a rough guess of 64 bytes per entry plus the two brackets.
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
    const QByteArray text = co_await requests.run(std::move(encoding));
    try {
        store->setUtf8String(key, text);
    } catch (const std::exception& e) {
        // Kept in memory; a restart then writes everything once.
        qCWarning(velorinLog) << "Cloud push digests not saved:" << e.what();
    }
}

void AccountState::acknowledge(const QString& uid, const QList<PushOperation>& operations, qsizetype first,
                               qsizetype end) {
    // The server acknowledged operations [first, end): the cloud now holds what they wrote.
    QHash<QString, QByteArray>& digests = digestsFor(uid);
    // Nothing checks the bounds, so callers must pass 0 ≤ first ≤ end ≤ operations.size().
    for (qsizetype i = first; i < end; ++i) {
        const PushOperation& operation = operations[i];
        // An operation that replaces an older document drops that document's digest and records
        // the new key's digest.
        if (operation.removedKey) digests.remove(*operation.removedKey);
        digests.insert(operation.key, operation.digest);
    }
    // An empty range leaves the flag untouched.
    if (end > first) _digestsDirty = true;
}

void AccountState::noteHeld(const QString& uid, const QList<PushOperation>& operations,
                            const QHash<QString, QSet<QString>>& present) {
    const auto holds = [&](const QString& key) {
        // Keys have the form "collection/id": "bookmarks/b1" is looked up as collection
        // "bookmarks" with id "b1".
        const qsizetype slash = key.indexOf(QLatin1Char('/'));
        const auto ids = present.constFind(key.left(slash));
        return ids != present.constEnd() && ids->contains(key.mid(slash + 1));
    };
    Digests& digests = digestsFor(uid);
    for (const PushOperation& operation : operations) {
        // Only what a pull reads (not the settings or the reading position).
        if (!holds(operation.key)) continue;
        // A deletion whose item the cloud still holds has not been carried out there.
        if (operation.removedKey && holds(*operation.removedKey)) continue;
        digests.insert(operation.key, operation.digest);
        _digestsDirty = true;
    }
}

void AccountState::forgetMissing(const QString& uid, const QHash<QString, QSet<QString>>& present) {
    QHash<QString, QByteArray>& digests = digestsFor(uid);
    const qsizetype before = digests.size();
    // Only collections the pull read are judged, and keys of collections it did not read keep
    // their digest. For example, present {"bookmarks": {"b1"}} removes "bookmarks/b2" but keeps
    // "notes/n1".
    digests.removeIf([&](const QHash<QString, QByteArray>::iterator& it) {
        const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
        const auto ids = present.constFind(it.key().left(slash));
        return ids != present.constEnd() && !ids->contains(it.key().mid(slash + 1));
    });
    // The table is marked dirty only when something was actually removed.
    if (digests.size() != before) _digestsDirty = true;
}

}  // namespace velorin::cloud
