/*
 * Tests book lookup by typed query and the built-in book name table. The books helper gives every
 * book only its English table name, so a Korean or Cyrillic query can match only through the table
 * entry for the book's id. matches runs bookMatchesQuery over that index and collects the passing
 * ids in index order.
 */
#include <gtest/gtest.h>

#include "l10n/book_names.h"
#include "support/test_support.h"

using namespace velorin;

namespace {

// Books as an English index names them, for the ids below.
QList<BookMeta> books() {
    QList<BookMeta> list;
    int order = 0;
    for (const QString& code : usfmBookCodes()) {
        const QString id = code.toLower();
        // Order counts from 1 in code-list order, the chapter count is always 1, and both names
        // are the table's English one.
        list << BookMeta{code, id, ++order, bookNameTable().value(id).english, bookNameTable().value(id).english, 1};
    }
    return list;
}

QStringList matches(const QList<BookMeta>& books, const QString& query) {
    QStringList ids;
    for (const BookMeta& book : books) {
        if (bookMatchesQuery(book, query)) ids << book.id;
    }
    return ids;
}

TEST(BookSearch, MatchesAnyLanguageIgnoringCaseBlanksAndGuillemets) {
    const QList<BookMeta> all = books();
    const QChar nbsp(0x00A0);
    // Guillemets are dropped and a query may match part of a name, so the quoted name finds four
    // books, while 2 кор with an ordinary space finds only 2co.
    const std::pair<QString, QStringList> cases[] = {
        {"SONG", {"sng"}},
        {"solomon", {"sng"}},
        {"  psalm ", {"psa"}},
        {"시편", {"psa"}},
        {"Дуулал", {"psa"}},
        {"gospel of", {"jhn"}},
        {"«Иоган»", {"jhn", "1jn", "2jn", "3jn"}},
        {"чөлөөлөгдсөн нь", {"exo"}},
        {QString("1") + nbsp + "Коринф", {"1co"}},
        {"2 кор", {"2co"}},
        {"zzz", {}},
    };
    for (const auto& [query, ids] : cases) EXPECT_EQ(matches(all, query), ids) << query.toStdString();
    // A query of only blanks behaves like an empty one: all 66 books match.
    EXPECT_EQ(matches(all, "   ").size(), 66);
    EXPECT_EQ(matches(all, "").size(), 66);
}

TEST(BookSearch, IndexNamesCountAndUnknownIdsUseOnlyThem) {
    const BookMeta mongolianGenesis{"GEN", "gen", 1, "Эхлэл", QString("Мосегийн") + QChar(0x00A0) + "номын эхэн", 50};
    // The ordinary space in the query matches the no-break space stored in the long name.
    EXPECT_TRUE(bookMatchesQuery(mongolianGenesis, "мосегийн номын"));
    EXPECT_TRUE(bookMatchesQuery(mongolianGenesis, "genesis"));
    // An id outside the table, xyz here, is matched only on its own short and long names, so a
    // table name such as genesis finds nothing.
    const BookMeta stray{"XYZ", "xyz", 67, "Foo", "Book of Bar", 1};
    EXPECT_TRUE(bookMatchesQuery(stray, "bar"));
    EXPECT_FALSE(bookMatchesQuery(stray, "genesis"));
}

TEST(BookNames, TableCoversTheCanonWithNoBreakSpacesWhereNeeded) {
    EXPECT_EQ(bookNameTable().size(), 66);
    for (const QString& code : usfmBookCodes()) {
        const QString id = code.toLower();
        ASSERT_TRUE(bookNameTable().contains(id)) << id.toStdString();
        const bool noBreak = id == "exo" || id == "1co" || id == "2co";
        EXPECT_EQ(bookNameTable()[id].mongolian.contains(QChar(0x00A0)), noBreak) << id.toStdString();
    }
}

}  // namespace
