#pragma once
// Large profiles in the stored format, for benchmarks, tests and manual looks: bookmarks,
// highlights, reading marks and about 4% notes (styled text, linked verses, some handwriting).
// The same item count and seed always give the same data.
#include <QString>
#include <QtGlobal>

#include "models/profile_records.h"
#include "platform/preference_store.h"

namespace velorin::test {

// How the items of a large profile are split.
struct LargeProfileCounts {
    int bookmarks = 0;
    int underlines = 0;
    int readingMarks = 0;
    int notes = 0;
    int deletions = 0;  // deletion records, on top of the items
};

// The split used by makeLargeProfile for `items` items. Reading marks stop at one per chapter
// of the Bible (1,189); the rest goes to bookmarks and highlights.
LargeProfileCounts largeProfileCounts(int items);

// Data of a profile with `items` items. No memos, so loading it writes nothing. Psalms has no
// reading marks (the "Mark all read" benchmarks start from an unread book).
ProfileData makeLargeProfile(int items, quint32 seed = 1);

// The stable id makeLargeProfile's profile gets in writeLargeProfile for a seed.
QString largeProfileId(quint32 seed = 1);

// Adds a profile named `name` holding makeLargeProfile(items, seed) to the store: its entry joins
// the stored profile list (one with the same id is replaced), its data goes under its data key,
// and with `makeActive` it becomes the active profile that a start-up loads.
UserProfile writeLargeProfile(platform::PreferenceStore& store, int items, quint32 seed = 1,
                              const QString& name = QStringLiteral("Large"), bool makeActive = true);

}  // namespace velorin::test
