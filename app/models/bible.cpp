/*
 * Turns the JSON of a Mongolian Bible asset into index, chapter and verse records, and gives the
 * fixed list of book codes. The readers go through the strict assetjson helpers, so one bad field
 * aborts the whole file with BibleFormatError. Display text passes through usfmDisplayText or
 * displayBookTitle on the way in, while types, callers and ids stay raw. Some fields are
 * type-checked but not kept, so a file lacking them is still refused.
 */
#include "models/bible.h"

#include <QSet>

#include "build_settings.h"
#include "models/asset_json.h"

namespace velorin {

using namespace assetjson;

const QStringList& usfmBookCodes() {
    static const QStringList codes{
        "GEN", "EXO", "LEV", "NUM", "DEU", "JOS", "JDG", "RUT", "1SA", "2SA", "1KI", "2KI", "1CH", "2CH",
        "EZR", "NEH", "EST", "JOB", "PSA", "PRO", "ECC", "SNG", "ISA", "JER", "LAM", "EZK", "DAN", "HOS",
        "JOL", "AMO", "OBA", "JON", "MIC", "NAM", "HAB", "ZEP", "HAG", "ZEC", "MAL", "MAT", "MRK", "LUK",
        "JHN", "ACT", "ROM", "1CO", "2CO", "GAL", "EPH", "PHP", "COL", "1TH", "2TH", "1TI", "2TI", "TIT",
        "PHM", "HEB", "JAS", "1PE", "2PE", "1JN", "2JN", "3JN", "JUD", "REV",
    };
    return codes;
}

bool isKnownBookId(const QString& bookId) {
    // Built once, on the first call, from the upper-case codes; the match is case-sensitive, so
    // "1sa" is known and "1SA" is not.
    static const QSet<QString> ids = [] {
        QSet<QString> set;
        for (const QString& code : usfmBookCodes()) set.insert(code.toLower());
        return set;
    }();
    return ids.contains(bookId);
}

QString usfmDisplayText(const QString& text) {
    // Text with no tilde is returned as it is without copying its characters; otherwise each "~"
    // becomes U+00A0.
    if (!text.contains(QLatin1Char('~'))) return text;
    QString shown = text;
    shown.replace(QLatin1Char('~'), QChar(0x00A0));
    return shown;
}

QString displayBookTitle(const QString& text) {
    QString shown = usfmDisplayText(text);
    // Both guillemets are removed wherever they stand, after the tildes have been replaced.
    shown.remove(QChar(0x00AB));
    shown.remove(QChar(0x00BB));
    return shown;
}

QString Verse::plainText() const {
    QString plain;
    for (const VerseSegment& segment : segments) {
        // Segments of any other type add nothing, and no separator is put between text segments.
        if (segment.type == QLatin1String("text")) plain += segment.text;
    }
    return plain;
}

namespace {

QString shown(std::string_view utf8) { return usfmDisplayText(assetjson::text(utf8)); }

VerseSegment segmentFromJson(const object& json) {
    VerseSegment segment;
    segment.type = text(requireString(json, "type"));
    segment.text = shown(requireString(json, "text"));
    if (auto footnote = optionalObject(json, "footnote")) {
        // The footnote's caller is kept raw, while its note text gets the display form.
        segment.footnote = Footnote{text(requireString(*footnote, "caller")), shown(requireString(*footnote, "text"))};
    }
    if (auto crossRef = optionalObject(json, "crossRef")) {
        // Both fields must be present as text, though the segment keeps nothing of the cross
        // reference.
        requireString(*crossRef, "caller");
        requireString(*crossRef, "reference");
    }
    return segment;
}

VerseHeading headingFromJson(const object& json) {
    VerseHeading heading;
    heading.type = text(requireString(json, "type"));
    heading.text = shown(requireString(json, "text"));
    if (auto note = optionalString(json, "note")) heading.note = shown(*note);
    return heading;
}

BookMeta bookFromJson(const object& json) {
    BookMeta book;
    book.code = text(requireString(json, "code"));
    book.id = text(requireString(json, "id"));
    book.order = requireInt(json, "order");
    book.shortName = displayBookTitle(text(requireString(json, "shortName")));
    book.longName = displayBookTitle(text(requireString(json, "longName")));
    book.chapterCount = requireInt(json, "chapterCount");
    // Read only as a check: an introduction that is present must be text.
    optionalString(json, "introduction");
    return book;
}

}  // namespace

Verse Verse::fromJson(const object& json) {
    Verse verse;
    verse.number = text(requireString(json, "number"));
    // The key passed to asObject names the array, so an element that is not an object is reported
    // as "segments" is not an object.
    for (element segment : requireArray(json, "segments")) verse.segments.append(segmentFromJson(asObject(segment, "segments")));
    if (auto headings = optionalArray(json, "headings")) {
        for (element heading : *headings) verse.headings.append(headingFromJson(asObject(heading, "headings")));
    }
    return verse;
}

Chapter Chapter::fromJson(const object& json) {
    Chapter chapter;
    chapter.number = requireInt(json, "number");
    const array verses = requireArray(json, "verses");
    // Reserves the whole count up front, since the array's size is known before any verse is read.
    chapter.verses.reserve(qsizetype(verses.size()));
    for (element verse : verses) chapter.verses.append(Verse::fromJson(asObject(verse, "verses")));
    optionalString(json, "introduction");
    return chapter;
}

BibleIndex BibleIndex::fromJson(const object& json) {
    BibleIndex index;
    index.version = text(requireString(json, "version"));
    index.name = text(requireString(json, "name"));
    // Required as text, though the record has no field to keep it in.
    requireString(json, "nameLocal");
    index.copyright = text(requireString(json, "copyright"));

    const object license = requireObject(json, "license");
    index.license.type = text(requireString(license, "type"));
    index.license.note = text(requireString(license, "note"));
    index.license.validFrom = text(requireString(license, "validFrom"));
    index.license.validTo = text(requireString(license, "validTo"));
    const auto url = optionalString(license, "url");
    // A missing or null url falls back to the build setting, and publisherUrl below does the same.
    index.license.url = url ? text(*url) : settings::defaultLicenseUrl;
    const auto publisherUrl = optionalString(license, "publisherUrl");
    index.license.publisherUrl = publisherUrl ? text(*publisherUrl) : settings::copyrightSite;

    for (element book : requireArray(json, "books")) index.books.append(bookFromJson(asObject(book, "books")));

    const object stats = requireObject(json, "stats");
    index.stats.verseCount = requireInt(stats, "verseCount");
    index.stats.bookCount = requireInt(stats, "bookCount");
    index.stats.chapterCount = requireInt(stats, "chapterCount");
    index.stats.footnoteCount = requireInt(stats, "footnoteCount");
    // crossRefCount is required and verseMarkerCount is optional, but each must be an integer in
    // int range when present; neither is stored.
    requireInt(stats, "crossRefCount");
    optionalInt(stats, "verseMarkerCount");
    return index;
}

}  // namespace velorin
