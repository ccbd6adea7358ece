#pragma once
// Records of one translation's text: its index and its chapters. Built once by a reader, never
// changed afterwards, shared by whoever holds them (through std::shared_ptr<const T>).
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace simdjson::dom {
class object;
}

namespace velorin {

struct LicenseInfo {
    QString type;
    QString note;
    QString validFrom;
    QString validTo;
    QString url;
    QString publisherUrl;
};

struct BibleStats {
    int bookCount = 0;
    int chapterCount = 0;
    int verseCount = 0;
    int footnoteCount = 0;
};

struct BookMeta {
    QString code;   // USFM code, upper case ("1SA")
    QString id;     // lower-case book id ("1sa"): the key of references, asset paths and book names
    int order = 0;  // 1-based canonical position
    QString shortName;
    QString longName;
    int chapterCount = 0;

    bool operator==(const BookMeta&) const = default;
};

struct Footnote {
    QString caller;
    QString text;
};

// A segment's cross reference: checked when read, then dropped.
struct CrossRef {};

struct VerseSegment {
    QString type;  // "text" for reading text
    QString text{};
    std::optional<Footnote> footnote{};
};

struct VerseHeading {
    QString type;  // "s" for section headings
    QString text;
    std::optional<QString> note;
};

struct Verse {
    QString number;  // a label: "16", or a bridge such as "1-2"
    QList<VerseSegment> segments;
    QList<VerseHeading> headings;

    // The text of the "text" segments, joined with no separator.
    QString plainText() const;

    // Reads one verse object of a Mongolian chapter file (display forms applied).
    static Verse fromJson(const simdjson::dom::object& json);
};

struct Chapter {
    int number = 0;
    QList<Verse> verses;

    // Reads a Mongolian chapter file (display forms applied).
    static Chapter fromJson(const simdjson::dom::object& json);
};

struct BibleIndex {
    QString version;
    QString name;
    QString copyright;
    LicenseInfo license;
    QList<BookMeta> books;  // canonical order
    BibleStats stats;

    // Reads the Mongolian index file (book titles in display form).
    static BibleIndex fromJson(const simdjson::dom::object& json);
};

// The 66 USFM book codes in canonical order ("GEN" ... "REV").
const QStringList& usfmBookCodes();
// Whether the id is one of the 66 lower-case book ids; only such ids may become part of a path.
bool isKnownBookId(const QString& bookId);

inline bool isOldTestament(const BookMeta& book) { return book.order < 40; }
inline bool isNewTestament(const BookMeta& book) { return book.order > 39; }

// Mongolian asset texts mark a space that must not break with "~".
QString usfmDisplayText(const QString& text);
// As usfmDisplayText, and without the guillemets that wrap some book titles.
QString displayBookTitle(const QString& text);

}  // namespace velorin
