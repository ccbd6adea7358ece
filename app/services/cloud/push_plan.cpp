#include "services/cloud/push_plan.h"

#include <QCoroTimer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <deque>

#include "models/bible.h"
#include "platform/log.h"
#include "services/cloud/cloud_documents.h"
#include "services/cloud/cloud_merge.h"

namespace velorin::cloud {

using platform::FieldTransform;
using platform::Write;

FieldTransform serverTime(const QString& field) {
    return FieldTransform{field, FieldTransform::Kind::requestTime, nlohmann::ordered_json::array()};
}

namespace {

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

}  // namespace

// Per document: the item it was last built from and the digest of that build, so that an item
// that has not changed since its acknowledged write is passed over without encoding it again.
struct PushPlanner::BuildMemo {
    QString uid;
    QHash<QString, std::pair<Bookmark, QByteArray>> bookmarks;
    QHash<QString, std::pair<Underline, QByteArray>> underlines;
    QHash<QString, std::pair<VerseMemo, QByteArray>> memos;
    QHash<QString, std::pair<Note, QByteArray>> notes;
    QHash<QString, std::pair<ReadingMark, QByteArray>> readingMarks;
    QHash<QString, std::pair<DeletionRecord, QByteArray>> deletions;
};

PushPlanner::PushPlanner(platform::RequestOwner& requests) : _requests(requests) {}

PushPlanner::~PushPlanner() = default;

QCoro::Task<QList<PushOperation>> PushPlanner::operations(QString uid, ProfileData data, Digests acknowledged,
                                                          bool all) {
    QList<PushOperation> operations;
    WorkSlice slice(PushPlanner::workSlice, _requests);
    if (!_memo || _memo->uid != uid) {
        _memo = std::make_unique<BuildMemo>();
        _memo->uid = uid;
    }
    BuildMemo& memo = *_memo;
    if (all) acknowledged.clear();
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

}  // namespace

QCoro::Task<> PushCommitter::_commitRange(std::shared_ptr<platform::DocumentStore> store,
                                          const QList<PushOperation>& operations, qsizetype first, qsizetype end,
                                          const Acknowledged& acknowledged) {
    for (int attempt = 1;; ++attempt) {
        QList<Write> batch;
        for (qsizetype i = first; i < end; ++i) batch.append(operations[i].writes);
        std::exception_ptr error;
        try {
            QCoro::Task<> commit = store->commit(std::move(batch));
            co_await _requests.run(std::move(commit));
        } catch (...) {
            error = std::current_exception();
        }
        _pacing.heardFrom(error);
        if (!error) {
            acknowledged(operations, first, end);
            co_return;
        }
        const std::optional<QString> code = RetryPacing::transientCode(error);
        if (!code || attempt >= _pacing.policy().attempts) std::rethrow_exception(error);
        co_await _pacing.pause(attempt);
        // A commit that ran out of time goes again in halves, so a slow link still gets through.
        if (RetryPacing::timedOut(*code) && end - first > 1) {
            const qsizetype middle = first + (end - first) / 2;
            QCoro::Task<> head = _commitRange(store, operations, first, middle, acknowledged);
            co_await std::move(head);
            QCoro::Task<> tail = _commitRange(store, operations, middle, end, acknowledged);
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

QCoro::Task<> PushCommitter::commit(std::shared_ptr<platform::DocumentStore> store, QList<PushOperation> operations,
                                    Acknowledged acknowledged, std::function<bool()> wanted) {
    WorkSlice slice(PushPlanner::workSlice, _requests);
    std::deque<InFlight> flying;
    std::exception_ptr failure;

    qsizetype next = 0;
    while (next < operations.size() && !failure) {
        if (wanted && !wanted()) {
            failure = std::make_exception_ptr(std::runtime_error("the push is no longer wanted"));
            break;
        }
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
        QCoro::Task<> range = _commitRange(store, operations, first, next, acknowledged);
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
    if (failure) std::rethrow_exception(failure);
}

}  // namespace velorin::cloud
