/*
 * Maps each book id to its English, Korean and Mongolian names, and decides whether a book matches
 * a search typed in any of those languages. On first use, a constant row array becomes
 * bookNameTable, keyed by id. foldedNames then joins those names with bookAliases, each passed
 * once through folded, into one list per id. bookMatchesQuery folds the query and looks for it as
 * a substring, first in the book's own short and long names, then in that list. Folding
 * lower-cases, drops guillemets, turns no-break spaces into spaces and trims, so queries and names
 * are compared in the same form.
 */
#include "l10n/book_names.h"

#include <algorithm>

namespace velorin {

namespace {

// Holds u"" literals with static storage, which lets the array be constexpr; bookNameTable turns
// each row into QStrings.
struct Row {
    const char16_t* id;
    const char16_t* english;
    const char16_t* korean;
    const char16_t* mongolian;
};

// The blank in the Mongolian names of exo, 1co and 2co is a no-break space.
constexpr Row kRows[] = {
    {u"gen", u"Genesis", u"창세기", u"Эхлэл"},
    {u"exo", u"Exodus", u"출애굽기", u"Чөлөөлөгдсөн\u00A0нь"},
    {u"lev", u"Leviticus", u"레위기", u"Хууль"},
    {u"num", u"Numbers", u"민수기", u"Тооллого"},
    {u"deu", u"Deuteronomy", u"신명기", u"Дэлгэрэнгүй хууль"},
    {u"jos", u"Joshua", u"여호수아", u"Ишуугаа"},
    {u"jdg", u"Judges", u"사사기", u"Захирагч нар"},
    {u"rut", u"Ruth", u"룻기", u"Рүүт"},
    {u"1sa", u"1 Samuel", u"사무엘상", u"Шимүүлийн дээд"},
    {u"2sa", u"2 Samuel", u"사무엘하", u"Шимүүлийн дэд"},
    {u"1ki", u"1 Kings", u"열왕기상", u"Хаант улсын дээд"},
    {u"2ki", u"2 Kings", u"열왕기하", u"Хаант улсын дэд"},
    {u"1ch", u"1 Chronicles", u"역대상", u"Судрын дээд"},
    {u"2ch", u"2 Chronicles", u"역대하", u"Судрын дэд"},
    {u"ezr", u"Ezra", u"에스라", u"Эзээр"},
    {u"neh", u"Nehemiah", u"느헤미야", u"Нийхмайх"},
    {u"est", u"Esther", u"에스더", u"Эстээр"},
    {u"job", u"Job", u"욥기", u"Иов"},
    {u"psa", u"Psalms", u"시편", u"Дуулал"},
    {u"pro", u"Proverbs", u"잠언", u"Сургаалт үгс"},
    {u"ecc", u"Ecclesiastes", u"전도서", u"Гүн ухаантан"},
    {u"sng", u"Song", u"아가", u"Дууны дуун"},
    {u"isa", u"Isaiah", u"이사야", u"Яашяах"},
    {u"jer", u"Jeremiah", u"예레미야", u"Яйрмайх"},
    {u"lam", u"Lamentations", u"예레미야애가", u"Эмгэнэлийн дуу"},
    {u"ezk", u"Ezekiel", u"에스겔", u"Яахизхийл"},
    {u"dan", u"Daniel", u"다니엘", u"Данийл"},
    {u"hos", u"Hosea", u"호세아", u"Хүшээ"},
    {u"jol", u"Joel", u"요엘", u"Юүгээл"},
    {u"amo", u"Amos", u"아모스", u"Амос"},
    {u"oba", u"Obadiah", u"오바댜", u"Увадяах"},
    {u"jon", u"Jonah", u"요나", u"Ионаах"},
    {u"mic", u"Micah", u"미가", u"Михаах"},
    {u"nam", u"Nahum", u"나훔", u"Нахуум"},
    {u"hab", u"Habakkuk", u"하박국", u"Хавахуух"},
    {u"zep", u"Zephaniah", u"스바냐", u"Цифаняах"},
    {u"hag", u"Haggai", u"학개", u"Хагай"},
    {u"zec", u"Zechariah", u"스가랴", u"Зихаряах"},
    {u"mal", u"Malachi", u"말라기", u"Малаахи"},
    {u"mat", u"Matthew", u"마태복음", u"Матай"},
    {u"mrk", u"Mark", u"마가복음", u"Маарх"},
    {u"luk", u"Luke", u"누가복음", u"Луух"},
    {u"jhn", u"John", u"요한복음", u"Иоган"},
    {u"act", u"Acts", u"사도행전", u"Үйл явдал"},
    {u"rom", u"Romans", u"로마서", u"Ром"},
    {u"1co", u"1 Corinthians", u"고린도전서", u"1\u00A0Коринф"},
    {u"2co", u"2 Corinthians", u"고린도후서", u"2\u00A0Коринф"},
    {u"gal", u"Galatians", u"갈라디아서", u"Галат"},
    {u"eph", u"Ephesians", u"에베소서", u"Эфэс"},
    {u"php", u"Philippians", u"빌립보서", u"Филипой"},
    {u"col", u"Colossians", u"골로새서", u"Холосас"},
    {u"1th", u"1 Thessalonians", u"데살로니가전서", u"1 Тесалоник"},
    {u"2th", u"2 Thessalonians", u"데살로니가후서", u"2 Тесалоник"},
    {u"1ti", u"1 Timothy", u"디모데전서", u"1 Тимот"},
    {u"2ti", u"2 Timothy", u"디모데후서", u"2 Тимот"},
    {u"tit", u"Titus", u"디도서", u"Тит"},
    {u"phm", u"Philemon", u"빌레몬서", u"Филээмөн"},
    {u"heb", u"Hebrews", u"히브리서", u"Еврейчүүд"},
    {u"jas", u"James", u"야고보서", u"Яахоб"},
    {u"1pe", u"1 Peter", u"베드로전서", u"1 Пэтр"},
    {u"2pe", u"2 Peter", u"베드로후서", u"2 Пэтр"},
    {u"1jn", u"1 John", u"요한일서", u"1 Иоган"},
    {u"2jn", u"2 John", u"요한이서", u"2 Иоган"},
    {u"3jn", u"3 John", u"요한삼서", u"3 Иоган"},
    {u"jud", u"Jude", u"유다서", u"Юудас"},
    {u"rev", u"Revelation", u"요한계시록", u"Үзэгдэл"},
};

// One pass over the text, since the search folds every name on each keystroke.
QString folded(const QString& text) {
    // Sized to the input, because each input character writes at most one output character. Slots
    // left empty by skipped guillemets are cut off by the truncate below.
    QString out(text.size(), Qt::Uninitialized);
    QChar* to = out.data();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Dropping « and » makes, for example, "«Song»" fold to "song".
        if (u == 0x00AB || u == 0x00BB) continue;
        // A surrogate marks a character outside the BMP, whose case cannot be changed one QChar at
        // a time. The output built so far is thrown away, and the whole text is redone from the
        // original with QString's full-string calls.
        if (c.isSurrogate()) {
            // Outside the BMP: leave the lower-casing to QString.
            QString slow = text;
            slow.replace(QChar(0x00A0), QLatin1Char(' ')).remove(QChar(0x00AB)).remove(QChar(0x00BB));
            return std::move(slow).toLower().trimmed();
        }
        if (u == 0x00A0)
            *to++ = QLatin1Char(' ');
        else if (u < 0x80)
            *to++ = QChar(u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u);
        else
            *to++ = c.toLower();
    }
    // to minus constData() is the count actually written. Without the truncate, the uninitialized
    // tail would remain in the string.
    out.truncate(to - out.constData());
    // trimmed strips leading and trailing whitespace, so a query of only spaces folds to empty.
    return std::move(out).trimmed();
}

// Table names and aliases per book id, folded once.
const QHash<QString, QStringList>& foldedNames() {
    // Built once, on the first call, from a lambda into a function-local static; C++ runs that
    // initialization only once, even with concurrent callers. Each list holds the English, Korean
    // and Mongolian names, followed by any aliases.
    static const QHash<QString, QStringList> names = [] {
        QHash<QString, QStringList> all;
        for (auto it = bookNameTable().begin(); it != bookNameTable().end(); ++it) {
            // operator[] creates the id's list. bookAliases().value returns an empty list for ids
            // without aliases, so most ids get exactly three entries.
            QStringList& list = all[it.key()];
            list << folded(it->english) << folded(it->korean) << folded(it->mongolian);
            for (const QString& alias : bookAliases().value(it.key())) list << folded(alias);
        }
        return all;
    }();
    return names;
}

}  // namespace

const QHash<QString, BookNames>& bookNameTable() {
    // QHash::insert replaces an existing value, so a repeated id would keep only its later row.
    static const QHash<QString, BookNames> table = [] {
        QHash<QString, BookNames> all;
        for (const Row& row : kRows) {
            all.insert(QString::fromUtf16(row.id),
                       BookNames{QString::fromUtf16(row.english), QString::fromUtf16(row.korean),
                                 QString::fromUtf16(row.mongolian)});
        }
        return all;
    }();
    return table;
}

const QHash<QString, QStringList>& bookAliases() {
    // Keyed by the same ids as kRows. foldedNames walks only the table's ids, so an alias under an
    // id with no row would never reach the search lists.
    static const QHash<QString, QStringList> aliases{
        {QStringLiteral("psa"), {QStringLiteral("Psalm")}},
        {QStringLiteral("sng"), {QStringLiteral("Song of Songs"), QStringLiteral("Song of Solomon")}},
        {QStringLiteral("jhn"), {QStringLiteral("Gospel of John")}},
    };
    return aliases;
}

bool bookMatchesQuery(const BookMeta& book, const QString& query) {
    // For example, the query " Gen" folds to "gen". An empty or all-space query folds to empty and
    // returns true for every book.
    const QString needle = folded(query);
    if (needle.isEmpty()) return true;
    // The book's own names are folded again on every call and tried before the per-id lists.
    if (folded(book.shortName).contains(needle) || folded(book.longName).contains(needle)) return true;
    const auto names = foldedNames().constFind(book.id);
    // A book whose id has no row in the table can match only through its short or long name.
    if (names == foldedNames().constEnd()) return false;
    // Substring match: "song of sol" finds sng through its alias "song of solomon", and "коринф"
    // matches both 1co and 2co.
    return std::any_of(names->begin(), names->end(), [&](const QString& name) { return name.contains(needle); });
}

}  // namespace velorin
