/*
 * Merges what a pull read into the local profile. Deletion records of both sides are merged first,
 * into one record per collection and item id. That merged list then filters each item collection,
 * which mergeById resolves by id through a per-collection DeletionIndex, comparing items by the
 * time itemTime gives for their kind. Reading marks use their own merge, and the local position
 * and font size pass through unchanged. deletionFor and isCoveredByDeletion answer the same
 * coverage question for a single item by scanning the list.
 */
#include "services/cloud/cloud_merge.h"

#include <QHash>

#include "services/cloud/cloud_documents.h"
#include "services/study_text.h"

namespace velorin::cloud {

namespace {

// The latest deletion time per item id of one collection, so that a merge of thousands of items
// does not scan every record for every item.
class DeletionIndex {
public:
    // Only this collection's records are kept, and for a repeated item id the latest deletedAt
    // wins: deletions at 10:00 and 10:05 leave 10:05 in the index.
    DeletionIndex(const QList<DeletionRecord>& records, const QString& collectionName) {
        for (const DeletionRecord& record : records) {
            if (record.collection() != collectionName) continue;
            auto found = _latest.find(record.itemId());
            if (found == _latest.end()) {
                _latest.insert(record.itemId(), record.deletedAt());
            } else if (found->isBefore(record.deletedAt())) {
                *found = record.deletedAt();
            }
        }
    }
    bool covers(const QString& itemId, const DateTime& itemTime) const {
        const auto found = _latest.constFind(itemId);
        // An item is covered when its id has a deletion at or after the item's time. An item at
        // 10:05 is dropped by a deletion at 10:05 but kept by one at 10:04.
        return found != _latest.constEnd() && !found->isBefore(itemTime);
    }

private:
    QHash<QString, DateTime> _latest;
};

// Local survivors in local order, then cloud-only items in cloud order. A cloud item that a
// deletion record covers removes only itself: a local item of the same id that outlived the
// deletion is a newer edit and stays.
template <typename T>
QList<T> mergeById(const QList<T>& local, const QList<T>& cloud, const QString& collectionName,
                   const QList<DeletionRecord>& deletions) {
    const DeletionIndex deleted(deletions, collectionName);
    QList<T> result;
    QHash<QString, qsizetype> indexById;
    result.reserve(local.size() + cloud.size());
    indexById.reserve(local.size() + cloud.size());
    for (const T& item : local) {
        // A deletion covering the local item removes it too, so a cloud-side deletion removes an
        // older local copy.
        if (deleted.covers(item.id(), itemTime(item))) continue;
        const auto found = indexById.constFind(item.id());
        // A repeated local id replaces the earlier item in the earlier item's slot, so the list
        // keeps the first position and the last content.
        if (found != indexById.constEnd()) {
            result[*found] = item;
        } else {
            indexById.insert(item.id(), result.size());
            result.append(item);
        }
    }
    for (const T& item : cloud) {
        if (deleted.covers(item.id(), itemTime(item))) continue;
        const auto found = indexById.constFind(item.id());
        if (found == indexById.constEnd()) {
            indexById.insert(item.id(), result.size());
            result.append(item);
        } else if (!itemTime(item).isBefore(itemTime(result[*found]))) {
            result[*found] = item;
        }
    }
    return result;
}

}  // namespace

QList<DeletionRecord> mergeDeletions(const QList<DeletionRecord>& local, const QList<DeletionRecord>& cloud) {
    QList<DeletionRecord> result;
    QHash<QString, qsizetype> indexByKey;
    result.reserve(local.size() + cloud.size());
    // Records are keyed by record.key(). For equal deletedAt the first seen stays, and local
    // records are taken before cloud ones.
    const auto take = [&](const DeletionRecord& record) {
        const QString key = record.key();
        const auto found = indexByKey.constFind(key);
        if (found == indexByKey.constEnd()) {
            indexByKey.insert(key, result.size());
            result.append(record);
        } else if (result[*found].deletedAt().isBefore(record.deletedAt())) {
            result[*found] = record;
        }
    };
    for (const DeletionRecord& record : local) take(record);
    for (const DeletionRecord& record : cloud) take(record);
    return result;
}

std::optional<DeletionRecord> deletionFor(const QList<DeletionRecord>& records, const QString& collectionName,
                                          const QString& itemId) {
    std::optional<DeletionRecord> latest;
    for (const DeletionRecord& record : records) {
        if (record.collection() != collectionName || record.itemId() != itemId) continue;
        // Only a strictly later time replaces the kept record, so among equal times the first in
        // list order is returned.
        if (!latest || latest->deletedAt().isBefore(record.deletedAt())) latest = record;
    }
    return latest;
}

bool isCoveredByDeletion(const QList<DeletionRecord>& records, const QString& collectionName, const QString& itemId,
                         const DateTime& itemTime) {
    const auto record = deletionFor(records, collectionName, itemId);
    return record && !record->deletedAt().isBefore(itemTime);
}

ProfileData mergeCloudIntoLocal(const CloudSnapshot& cloud, const ProfileData& local) {
    // Deletions are merged before the items so that the deletions of either side can remove items
    // from the other side. The merged list is also what the new profile keeps.
    QList<DeletionRecord> deletions = mergeDeletions(local.deletedItems(), cloud.deletions);
    QList<Bookmark> bookmarks = mergeById(local.bookmarks(), cloud.bookmarks, collection::bookmarks, deletions);
    QList<Underline> underlines = mergeById(local.underlines(), cloud.underlines, collection::underlines, deletions);
    QList<VerseMemo> memos = mergeById(local.memos(), cloud.memos, collection::memos, deletions);
    QList<Note> notes = mergeById(local.notes(), cloud.notes, collection::notes, deletions);
    QList<ReadingMark> marks = study_text::mergeReadingMarks(local.readingMarks(), cloud.readingMarks);
    return ProfileData(std::move(bookmarks), std::move(underlines), std::move(memos), std::move(notes),
                       std::move(deletions), std::move(marks), local.lastPosition(), local.fontSize());
}

}  // namespace velorin::cloud
