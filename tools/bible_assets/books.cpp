/*
 * Defines the fixed table of the 66 canonical books and three lookups over it. Each row carries a
 * book's USFM code, lower-case id, canonical position, chapter count, English and Mongolian short
 * and long names, and its name in mod2imp dumps. The table is built at compile time from string
 * literals. Because of that, the views, the span and the pointers the lookups return all refer to
 * static storage for the life of the program. Callers rely on the rows being in canonical order
 * and on a null result for any book outside the table.
 */
#include "bible_assets/books.h"

#include <array>

namespace velorin::assets {
namespace {

// U+00A0: these Mongolian names must not break at their blank.
#define NBSP "\xC2\xA0"

// Fields follow BookInfo's order. Each row's order equals its index plus one, so canonBooks yields
// canonical order without sorting; for example, PSA is row 19 with 150 chapters. The std::array
// size is fixed at 66: an extra row fails to compile, while a missing row would be
// value-initialized with empty views. NBSP is pasted in by string-literal concatenation, so "1"
// NBSP "Коринф" becomes one literal with U+00A0 in place of the blank. Only the rows that paste
// NBSP get it; other multi-word names keep an ordinary space.
constexpr std::array<BookInfo, 66> kBooks{{
    {"GEN", "gen", 1, 50, "Genesis", "The First Book of Moses, Called Genesis", "Эхлэл", "Мосегийн нэгдүгээр ном «Эхлэл»", "Genesis"},
    {"EXO", "exo", 2, 40, "Exodus", "The Second Book of Moses, Called Exodus", "Чөлөөлөгдсөн" NBSP "нь", "Мосегийн хоёрдугаар ном «Чөлөөлөгдсөн" NBSP "нь»", "Exodus"},
    {"LEV", "lev", 3, 27, "Leviticus", "The Third Book of Moses, Called Leviticus", "Хууль", "Мосегийн гуравдугаар ном «Хууль»", "Leviticus"},
    {"NUM", "num", 4, 36, "Numbers", "The Fourth Book of Moses, Called Numbers", "Тооллого", "Мосегийн дөрөвдүгээр ном «Тооллого»", "Numbers"},
    {"DEU", "deu", 5, 34, "Deuteronomy", "The Fifth Book of Moses, Called Deuteronomy", "Дэлгэрэнгүй хууль", "Мосегийн тавдугаар ном «Дэлгэрэнгүй хууль»", "Deuteronomy"},
    {"JOS", "jos", 6, 24, "Joshua", "The Book of Joshua", "Ишуугаа", "«Ишуугаа» ном", "Joshua"},
    {"JDG", "jdg", 7, 21, "Judges", "The Book of Judges", "Захирагч нар", "«Захирагч нар» ном", "Judges"},
    {"RUT", "rut", 8, 4, "Ruth", "The Book of Ruth", "Рүүт", "«Рүүт» ном", "Ruth"},
    {"1SA", "1sa", 9, 31, "1 Samuel", "The First Book of Samuel", "Шимүүлийн дээд", "«Шимүүлийн дээд» ном", "I Samuel"},
    {"2SA", "2sa", 10, 24, "2 Samuel", "The Second Book of Samuel", "Шимүүлийн дэд", "«Шимүүлийн дэд» ном", "II Samuel"},
    {"1KI", "1ki", 11, 22, "1 Kings", "The First Book of Kings", "Хаант улсын дээд", "«Хаант улсын дээд» ном", "I Kings"},
    {"2KI", "2ki", 12, 25, "2 Kings", "The Second Book of Kings", "Хаант улсын дэд", "«Хаант улсын дэд» ном", "II Kings"},
    {"1CH", "1ch", 13, 29, "1 Chronicles", "The First Book of Chronicles", "Судрын дээд", "«Судрын дээд» ном", "I Chronicles"},
    {"2CH", "2ch", 14, 36, "2 Chronicles", "The Second Book of Chronicles", "Судрын дэд", "«Судрын дэд» ном", "II Chronicles"},
    {"EZR", "ezr", 15, 10, "Ezra", "The Book of Ezra", "Эзээр", "«Эзээр» ном", "Ezra"},
    {"NEH", "neh", 16, 13, "Nehemiah", "The Book of Nehemiah", "Нийхмайх", "«Нийхмайх» ном", "Nehemiah"},
    {"EST", "est", 17, 10, "Esther", "The Book of Esther", "Эстээр", "«Эстээр» ном", "Esther"},
    {"JOB", "job", 18, 42, "Job", "The Book of Job", "Иов", "«Иов» ном", "Job"},
    {"PSA", "psa", 19, 150, "Psalms", "The Book of Psalms", "Дуулал", "«Дуулал» ном", "Psalms"},
    {"PRO", "pro", 20, 31, "Proverbs", "The Book of Proverbs", "Сургаалт үгс", "«Сургаалт үгс» ном", "Proverbs"},
    {"ECC", "ecc", 21, 12, "Ecclesiastes", "Ecclesiastes, or the Preacher", "Гүн ухаантан", "«Гүн ухаантан» ном", "Ecclesiastes"},
    {"SNG", "sng", 22, 8, "Song of Songs", "The Song of Songs", "Дууны дуун", "«Дууны дуун» ном", "Song of Solomon"},
    {"ISA", "isa", 23, 66, "Isaiah", "The Book of the Prophet Isaiah", "Яашяах", "«Яашяах» эш үзүүлэгчийн ном", "Isaiah"},
    {"JER", "jer", 24, 52, "Jeremiah", "The Book of the Prophet Jeremiah", "Яйрмайх", "«Яйрмайх» эш үзүүлэгчийн ном", "Jeremiah"},
    {"LAM", "lam", 25, 5, "Lamentations", "The Lamentations of Jeremiah", "Эмгэнэлийн дуу", "«Эмгэнэлийн дуу» ном", "Lamentations"},
    {"EZK", "ezk", 26, 48, "Ezekiel", "The Book of the Prophet Ezekiel", "Яахизхийл", "«Яахизхийл» эш үзүүлэгчийн ном", "Ezekiel"},
    {"DAN", "dan", 27, 12, "Daniel", "The Book of Daniel", "Данийл", "«Данийл» эш үзүүлэгчийн ном", "Daniel"},
    {"HOS", "hos", 28, 14, "Hosea", "The Book of Hosea", "Хүшээ", "«Хүшээ» эш үзүүлэгчийн ном", "Hosea"},
    {"JOL", "jol", 29, 3, "Joel", "The Book of Joel", "Юүгээл", "«Юүгээл» эш үзүүлэгчийн ном", "Joel"},
    {"AMO", "amo", 30, 9, "Amos", "The Book of Amos", "Амос", "«Амос» эш үзүүлэгчийн ном", "Amos"},
    {"OBA", "oba", 31, 1, "Obadiah", "The Book of Obadiah", "Увадяах", "«Увадяах» эш үзүүлэгчийн ном", "Obadiah"},
    {"JON", "jon", 32, 4, "Jonah", "The Book of Jonah", "Ионаах", "«Ионаах» эш үзүүлэгчийн ном", "Jonah"},
    {"MIC", "mic", 33, 7, "Micah", "The Book of Micah", "Михаах", "«Михаах» эш үзүүлэгчийн ном", "Micah"},
    {"NAM", "nam", 34, 3, "Nahum", "The Book of Nahum", "Нахуум", "«Нахуум» эш үзүүлэгчийн ном", "Nahum"},
    {"HAB", "hab", 35, 3, "Habakkuk", "The Book of Habakkuk", "Хавахуух", "«Хавахуух» эш үзүүлэгчийн ном", "Habakkuk"},
    {"ZEP", "zep", 36, 3, "Zephaniah", "The Book of Zephaniah", "Цифаняах", "«Цифаняах» эш үзүүлэгчийн ном", "Zephaniah"},
    {"HAG", "hag", 37, 2, "Haggai", "The Book of Haggai", "Хагай", "«Хагай» эш үзүүлэгчийн ном", "Haggai"},
    {"ZEC", "zec", 38, 14, "Zechariah", "The Book of Zechariah", "Зихаряах", "«Зихаряах» эш үзүүлэгчийн ном", "Zechariah"},
    {"MAL", "mal", 39, 4, "Malachi", "The Book of Malachi", "Малаахи", "«Малаахи» эш үзүүлэгчийн ном", "Malachi"},
    {"MAT", "mat", 40, 28, "Matthew", "The Gospel According to Matthew", "Матай", "Матайн бичсэн Сайн мэдээ", "Matthew"},
    {"MRK", "mrk", 41, 16, "Mark", "The Gospel According to Mark", "Маарх", "Маархын бичсэн Сайн мэдээ", "Mark"},
    {"LUK", "luk", 42, 24, "Luke", "The Gospel According to Luke", "Луух", "Луухын бичсэн Сайн мэдээ", "Luke"},
    {"JHN", "jhn", 43, 21, "John", "The Gospel According to John", "Иоган", "Иоганы бичсэн Сайн мэдээ", "John"},
    {"ACT", "act", 44, 28, "Acts", "The Acts of the Apostles", "Үйл явдал", "Элч нарын «Үйл явдал»", "Acts"},
    {"ROM", "rom", 45, 16, "Romans", "The Letter of Paul to the Romans", "Ром", "Ромчуудад бичсэн захидал", "Romans"},
    {"1CO", "1co", 46, 16, "1 Corinthians", "The First Letter of Paul to the Corinthians", "1" NBSP "Коринф", "Коринфчуудад бичсэн нэгдүгээр захидал", "I Corinthians"},
    {"2CO", "2co", 47, 13, "2 Corinthians", "The Second Letter of Paul to the Corinthians", "2" NBSP "Коринф", "Коринфчуудад бичсэн хоёрдугаар захидал", "II Corinthians"},
    {"GAL", "gal", 48, 6, "Galatians", "The Letter of Paul to the Galatians", "Галат", "Галатчуудад бичсэн захидал", "Galatians"},
    {"EPH", "eph", 49, 6, "Ephesians", "The Letter of Paul to the Ephesians", "Эфэс", "Эфэсчүүдэд бичсэн захидал", "Ephesians"},
    {"PHP", "php", 50, 4, "Philippians", "The Letter of Paul to the Philippians", "Филипой", "Филипойчуудад бичсэн захидал", "Philippians"},
    {"COL", "col", 51, 4, "Colossians", "The Letter of Paul to the Colossians", "Холосас", "Холосасчуудад бичсэн захидал", "Colossians"},
    {"1TH", "1th", 52, 5, "1 Thessalonians", "The First Letter of Paul to the Thessalonians", "1 Тесалоник", "Тесалоникчуудад бичсэн нэгдүгээр захидал", "I Thessalonians"},
    {"2TH", "2th", 53, 3, "2 Thessalonians", "The Second Letter of Paul to the Thessalonians", "2 Тесалоник", "Тесалоникчуудад бичсэн хоёрдугаар захидал", "II Thessalonians"},
    {"1TI", "1ti", 54, 6, "1 Timothy", "The First Letter of Paul to Timothy", "1 Тимот", "Тимотод бичсэн нэгдүгээр захидал", "I Timothy"},
    {"2TI", "2ti", 55, 4, "2 Timothy", "The Second Letter of Paul to Timothy", "2 Тимот", "Тимотод бичсэн хоёрдугаар захидал", "II Timothy"},
    {"TIT", "tit", 56, 3, "Titus", "The Letter of Paul to Titus", "Тит", "Титэд бичсэн захидал", "Titus"},
    {"PHM", "phm", 57, 1, "Philemon", "The Letter of Paul to Philemon", "Филээмөн", "Филээмөнд бичсэн захидал", "Philemon"},
    {"HEB", "heb", 58, 13, "Hebrews", "The Letter to the Hebrews", "Еврейчүүд", "Еврейчүүдэд бичсэн захидал", "Hebrews"},
    {"JAS", "jas", 59, 5, "James", "The Letter of James", "Яахоб", "Яахобын захидал", "James"},
    {"1PE", "1pe", 60, 5, "1 Peter", "The First Letter of Peter", "1 Пэтр", "Пэтрийн нэгдүгээр захидал", "I Peter"},
    {"2PE", "2pe", 61, 3, "2 Peter", "The Second Letter of Peter", "2 Пэтр", "Пэтрийн хоёрдугаар захидал", "II Peter"},
    {"1JN", "1jn", 62, 5, "1 John", "The First Letter of John", "1 Иоган", "Иоганы нэгдүгээр захидал", "I John"},
    {"2JN", "2jn", 63, 1, "2 John", "The Second Letter of John", "2 Иоган", "Иоганы хоёрдугаар захидал", "II John"},
    {"3JN", "3jn", 64, 1, "3 John", "The Third Letter of John", "3 Иоган", "Иоганы гуравдугаар захидал", "III John"},
    {"JUD", "jud", 65, 1, "Jude", "The Letter of Jude", "Юудас", "Юудасын захидал", "Jude"},
    {"REV", "rev", 66, 22, "Revelation", "The Revelation to John", "Үзэгдэл", "Иоганы үзсэн «Үзэгдэл»", "Revelation of John"},
}};

#undef NBSP

}  // namespace

// Returns a view of all 66 rows in canonical order; bundleJson and catalogJson iterate it to order
// their output.
std::span<const BookInfo> canonBooks() { return kBooks; }

// Linear, case-sensitive scan over 66 rows. "1SA" finds First Samuel, while "1sa" or a code
// outside the canon returns nullptr. readUsfmFolder and writeEnglish use that null to rank or
// reject books.
const BookInfo* bookByCode(std::string_view code) {
    for (const auto& book : kBooks) {
        if (book.code == code) return &book;
    }
    return nullptr;
}

// Matches only the last column exactly. "I Samuel" finds 1SA, but "1 Samuel" returns nullptr.
// Revelation must be looked up as "Revelation of John", which differs from its English short name.
const BookInfo* bookBySwordName(std::string_view name) {
    for (const auto& book : kBooks) {
        if (book.swordName == name) return &book;
    }
    return nullptr;
}

}  // namespace velorin::assets
