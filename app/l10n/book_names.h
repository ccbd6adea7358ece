#pragma once
// Book names in the three interface languages, for the book search only: a reader may type part
// of a book's name in any of them, whatever translation is current. Names shown on screen come
// from the current index.
#include <QHash>
#include <QString>
#include <QStringList>

#include "models/bible.h"

namespace velorin {

struct BookNames {
    QString english;
    QString korean;
    QString mongolian;
};

// Lower-case book id -> its three names; the 66 books.
const QHash<QString, BookNames>& bookNameTable();
// Lower-case book id -> extra English names.
const QHash<QString, QStringList>& bookAliases();

// Whether a book matches the search text: any of its index names, its three table names or its
// aliases contains the text, ignoring case, no-break spaces, guillemets and blanks at the ends.
// An empty search matches every book.
bool bookMatchesQuery(const BookMeta& book, const QString& query);

}  // namespace velorin
