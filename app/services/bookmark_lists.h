#pragma once
// What the bookmarks page shows of a profile: bookmarks newest first, highlights grouped by
// colour, a bookmark's date and preview, and the check that a stored passage exists before
// anything opens or loads it. Pure functions; no state.
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

#include "models/bible.h"
#include "models/profile_records.h"

namespace velorin {

// The instants of many stored times. A local time goes through the time zone, which is slow
// (the C library checks the zone file each time), so the zone's offset is asked once per
// calendar day and used for every time of a day whose offset does not change.
class StoredInstants {
public:
    std::int64_t of(const DateTime& time);

private:
    QHash<std::int64_t, std::optional<std::int64_t>> _dayOffsets;  // day number -> offset, none on a change
};

// Newest first by creation time (as instants); equal times keep their stored order.
QList<Bookmark> bookmarksNewestFirst(const QList<Bookmark>& bookmarks);

struct HighlightGroup {
    HighlightColor color = HighlightColor::yellow;
    QList<Underline> underlines;
};

// One group per colour, in the order of each colour's first underline; stored order inside.
QList<HighlightGroup> groupByColor(const QList<Underline>& underlines);

// The creation day in local time, such as 2024.03.07.
QString bookmarkDate(const DateTime& createdAt);

// The plain text of the last verse whose label is exactly `label`; empty when none has it.
QString versePreview(const Chapter& chapter, const QString& label);

// The index's book when it holds `bookId` and the chapter is one of the book's; stored ids come
// from old data and the cloud, so they are checked before they reach the reader or an asset path.
std::optional<BookMeta> passageBook(const BibleIndex* index, const QString& bookId, int chapter);

}  // namespace velorin
