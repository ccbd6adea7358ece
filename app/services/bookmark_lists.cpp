#include "services/bookmark_lists.h"

#include <algorithm>

namespace velorin {

QList<Bookmark> bookmarksNewestFirst(const QList<Bookmark>& bookmarks) {
    QList<Bookmark> sorted = bookmarks;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Bookmark& a, const Bookmark& b) { return a.createdAt().isAfter(b.createdAt()); });
    return sorted;
}

QList<HighlightGroup> groupByColor(const QList<Underline>& underlines) {
    QList<HighlightGroup> groups;
    for (const Underline& underline : underlines) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const HighlightGroup& g) { return g.color == underline.color(); });
        if (it == groups.end()) {
            groups.append(HighlightGroup{underline.color(), {}});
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
            if (chapter < 1 || chapter > book.chapterCount) return std::nullopt;
            return book;
        }
    return std::nullopt;
}

}  // namespace velorin
