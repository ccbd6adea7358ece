#pragma once
// Merging what a pull read from the cloud into the active profile's data. Pure functions over
// values: no storage, clock or network. Times compare as instants at microsecond resolution.
#include <QList>
#include <QString>
#include <optional>

#include "models/profile_records.h"

namespace velorin::cloud {

// What one pull read, each list in the order the store returned the documents.
struct CloudSnapshot {
    QList<Bookmark> bookmarks{};
    QList<Underline> underlines{};
    QList<VerseMemo> memos{};
    QList<Note> notes{};
    QList<DeletionRecord> deletions{};
    QList<ReadingMark> readingMarks{};
};

// Deletion records of both sides, then each item collection by id and time, reading marks by the
// reading-mark merge; the reading position and font size stay the local ones.
ProfileData mergeCloudIntoLocal(const CloudSnapshot& cloud, const ProfileData& local);

// One record per collection and item id, in the order the keys were first seen (local first);
// a strictly later record replaces the kept one in its place.
QList<DeletionRecord> mergeDeletions(const QList<DeletionRecord>& local, const QList<DeletionRecord>& cloud);

// The latest record for the item (the first among equal times), or nothing.
std::optional<DeletionRecord> deletionFor(const QList<DeletionRecord>& records, const QString& collectionName,
                                          const QString& itemId);

// Whether a deletion record at or after the item's time covers the item.
bool isCoveredByDeletion(const QList<DeletionRecord>& records, const QString& collectionName, const QString& itemId,
                         const DateTime& itemTime);

// The time each item kind is compared by.
inline const DateTime& itemTime(const Bookmark& item) { return item.createdAt(); }
inline const DateTime& itemTime(const Underline& item) { return item.createdAt(); }
inline const DateTime& itemTime(const VerseMemo& item) { return item.updatedAt(); }
inline const DateTime& itemTime(const Note& item) { return item.updatedAt(); }

}  // namespace velorin::cloud
