/*
 * Turns a profile's stored bookmarks and underlines into what the bookmarks page lists: bookmarks
 * sorted by instant, underlines grouped by colour, dates and verse previews as text, and a check
 * of a passage against the index. StoredInstants keeps a table of zone offsets per calendar day,
 * so sorting many local times asks the zone about once per day. bookmarksNewestFirst builds a
 * fresh table on each call and throws it away afterwards.
 */
#include "services/bookmark_lists.h"

#include <QDate>
#include <algorithm>
#include <vector>

namespace velorin {

namespace {

// The wall-clock fields of a local time read as UTC: its instant if the zone were UTC.
std::int64_t wallMicros(const DateTime& time) {
    // Reading the local fields as if they were UTC gives a number whose distance from the true
    // instant is the zone offset. For example, 10:00 local in a zone two hours ahead of UTC is the
    // instant 08:00 UTC. Read as UTC it gives 10:00, so the difference is two hours in
    // microseconds.
    return DateTime::utc(time.year(), time.month(), time.day(), time.hour(), time.minute(), time.second(),
                         time.millisecond(), time.microsecond())
        .microsecondsSinceEpoch();
}

}  // namespace

std::int64_t StoredInstants::of(const DateTime& time) {
    // A UTC time and a time before year 1 both give their stored instant directly, without going
    // through the day table.
    if (time.isUtc() || time.year() < 1) return time.microsecondsSinceEpoch();
    const QDate date(time.year(), time.month(), time.day());
    // The Julian day number is the table key, so every time of one calendar day shares one entry.
    const std::int64_t dayNumber = date.toJulianDay();
    auto found = _dayOffsets.find(dayNumber);
    if (found == _dayOffsets.end()) {
        // The offsets at this midnight and the next; equal ones mean no change during the day.
        const QDate next = date.addDays(1);
        const DateTime start = DateTime::local(date.year(), date.month(), date.day());
        const DateTime end = DateTime::local(next.year(), next.month(), next.day());
        // The offset is wall time minus instant. A zone one hour ahead of UTC gives 3,600,000,000
        // microseconds.
        const std::int64_t startOffset = wallMicros(start) - start.microsecondsSinceEpoch();
        const std::int64_t endOffset = wallMicros(end) - end.microsecondsSinceEpoch();
        found = _dayOffsets.insert(dayNumber, startOffset == endOffset ? std::optional(startOffset) : std::nullopt);
    }
    if (!*found) return time.microsecondsSinceEpoch();
    // Subtracting the day's offset from the wall time gives the instant without asking the zone.
    return wallMicros(time) - **found;
}

QList<Bookmark> bookmarksNewestFirst(const QList<Bookmark>& bookmarks) {
    StoredInstants instants;
    std::vector<std::pair<std::int64_t, qsizetype>> order;
    order.reserve(bookmarks.size());
    // Each pair holds an instant and the bookmark's stored position, so the sort moves pairs
    // instead of copying bookmarks.
    for (qsizetype i = 0; i < bookmarks.size(); ++i) order.emplace_back(instants.of(bookmarks[i].createdAt()), i);
    // Comparing with > puts the largest instant first, and stable_sort keeps ties in their stored
    // order.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<Bookmark> sorted;
    sorted.reserve(bookmarks.size());
    for (const auto& [instant, i] : order) sorted.append(bookmarks[i]);
    return sorted;
}

QList<HighlightGroup> groupByColor(const QList<Underline>& underlines) {
    QList<HighlightGroup> groups;
    for (const Underline& underline : underlines) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const HighlightGroup& g) { return g.color == underline.color(); });
        if (it == groups.end()) {
            groups.append(HighlightGroup{underline.color(), {}});
            // The iterator is taken again after append, because append may reallocate the list.
            it = groups.end() - 1;
        }
        it->underlines.append(underline);
    }
    return groups;
}

QString bookmarkDate(const DateTime& createdAt) {
    const DateTime local =
        createdAt.isUtc() ? DateTime::fromMicrosecondsSinceEpoch(createdAt.microsecondsSinceEpoch(), false) : createdAt;
    return QStringLiteral("%1.%2.%3")
        .arg(local.year())
        .arg(local.month(), 2, 10, QLatin1Char('0'))
        .arg(local.day(), 2, 10, QLatin1Char('0'));
}

QString versePreview(const Chapter& chapter, const QString& label) {
    QString preview;
    for (const Verse& verse : chapter.verses)
        if (verse.number == label) preview = verse.plainText();
    return preview;
}

std::optional<BookMeta> passageBook(const BibleIndex* index, const QString& bookId, int chapter) {
    if (!index) return std::nullopt;
    for (const BookMeta& book : index->books)
        if (book.id == bookId) {
            // A known book still fails when the chapter is out of range. For example, a book with
            // 50 chapters rejects chapter 0 and chapter 51.
            if (chapter < 1 || chapter > book.chapterCount) return std::nullopt;
            return book;
        }
    return std::nullopt;
}

}  // namespace velorin
