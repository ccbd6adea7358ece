/*
 * Converts profile records to and from their cloud document form. Each encode function writes a
 * record's fields in a fixed order through a FieldsWriter, using helpers for references, spans,
 * photos and ink, and the matching *Fields function parses that text back into a Fields tree. The
 * read functions pass fetched documents through readEach. It rejects unusable ids and documents
 * without a fields map, drops silently a document whose reader returns nothing, and skips with one
 * warning line any document whose reader throws CloudFormatError. The path helpers build paths of
 * the form users/<uid>/<collection>/<id>.
 */
#include "services/cloud/cloud_documents.h"

#include <cmath>
#include <limits>

#include "models/bible.h"
#include "platform/log.h"

namespace velorin::cloud {

namespace {

// A reference is a map of bookId (string), chapter (integer) and verse (string), the same three
// names that readReference expects.
void writeReference(FieldsWriter& w, const VerseReference& reference) {
    w.beginMap();
    w.field("bookId");
    w.string(reference.bookId());
    w.field("chapter");
    w.integer(reference.chapter());
    w.field("verse");
    w.string(reference.verse());
    w.endMap();
}

void writeSpan(FieldsWriter& w, const NoteSpan& span) {
    w.beginMap();
    w.field("start");
    w.integer(span.start());
    w.field("end");
    w.integer(span.end());
    w.field("underline");
    w.boolean(span.underline());
    // The optional span fields are left out when unset, and a font size that is NaN or infinite is
    // left out as well.
    if (span.colorValue()) {
        w.field("colorValue");
        w.integer(*span.colorValue());
    }
    if (span.fontSize() && std::isfinite(*span.fontSize())) {
        w.field("fontSize");
        w.number(*span.fontSize());
    }
    w.endMap();
}

void writePhoto(FieldsWriter& w, const NotePhoto& photo) {
    w.beginMap();
    w.field("id");
    w.string(photo.id());
    w.field("x");
    w.number(photo.x());
    w.field("y");
    w.number(photo.y());
    w.field("width");
    w.number(photo.width());
    w.field("height");
    w.number(photo.height());
    w.field("dataBase64");
    w.string(photo.dataBase64());
    w.endMap();
}

void writeStroke(FieldsWriter& w, const InkStroke& stroke) {
    w.beginMap();
    w.field("colorValue");
    w.integer(stroke.colorValue());
    w.field("width");
    w.number(stroke.width());
    w.field("pointer");
    w.string(stroke.pointer());
    w.field("points");
    w.beginArray();
    for (const InkPoint& point : stroke.points()) {
        // Such a point cannot be drawn, and the local form drops it as well.
        if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.pressure)) continue;
        w.beginMap();
        w.field("x");
        w.number(point.x);
        w.field("y");
        w.number(point.y);
        w.field("pressure");
        w.number(point.pressure);
        w.endMap();
    }
    w.endArray();
    w.endMap();
}

void writeInk(FieldsWriter& w, const std::optional<Handwriting>& ink) {
    w.beginMap();
    w.field("strokes");
    w.beginArray();
    // Without ink the map is still written, with an empty strokes array, so a note document always
    // holds an ink map.
    if (ink) {
        for (const InkStroke& stroke : ink->strokes()) writeStroke(w, stroke);
    }
    w.endArray();
    // The space marker is written only for ink that is not a legacy pad. plainInk copies it back
    // only when it is a string, so legacy pad ink reads back without it.
    if (ink && !ink->isLegacyPad()) {
        w.field("space");
        w.string(QString(Handwriting::pageSpace));
    }
    w.endMap();
}

template <typename T, typename Write>
void writeList(FieldsWriter& w, const QList<T>& items, Write write) {
    w.beginArray();
    for (const T& item : items) write(w, item);
    w.endArray();
}

// Parses the encoded JSON text into the Fields tree.
Fields parsed(const EncodedFields& encoded) { return Json::parse(encoded.json.cbegin(), encoded.json.cend()); }

// A string, or nothing for null and absent; another type fails the document.
std::optional<QString> optionalString(const Fields& fields, const char* name) {
    const FieldValue value = FieldValue::of(fields, name);
    // A null value and a missing value are treated alike.
    if (value.isAbsentOrNull()) return std::nullopt;
    if (value.kind() != ValueKind::string) throw CloudFormatError(std::string("\"") + name + "\" is not a string");
    return value.string();
}

// An array, or nothing for null and absent; another type fails the document.
std::optional<QList<FieldValue>> optionalArray(const Fields& fields, const char* name) {
    const FieldValue value = FieldValue::of(fields, name);
    if (value.isAbsentOrNull()) return std::nullopt;
    if (value.kind() != ValueKind::array) throw CloudFormatError(std::string("\"") + name + "\" is not an array");
    return value.array();
}

// Records of the models read from the plain form of a map entry.
template <typename T>
QList<T> readMaps(const QList<FieldValue>& entries, const char* name) {
    QList<T> items;
    items.reserve(entries.size());
    for (const FieldValue& entry : entries) {
        if (entry.kind() != ValueKind::map)
            throw CloudFormatError(std::string("an entry of \"") + name + "\" is not a map");
        try {
            // plainFields gives the model's fromJson plain JSON. A RecordFormatError becomes a
            // CloudFormatError naming the list, so one bad entry makes readEach skip the whole
            // document.
            items.append(T::fromJson(plainFields(entry.map())));
        } catch (const RecordFormatError& e) {
            throw CloudFormatError(std::string("an entry of \"") + name + "\": " + e.what());
        }
    }
    return items;
}

// The cloud form of ink back into the local form that Handwriting reads.
Json plainInk(const Fields& inkFields) {
    Json ink = Json::object();
    const FieldValue strokes = FieldValue::of(inkFields, "strokes");
    Json strokeList = Json::array();
    if (!strokes.isAbsentOrNull()) {
        if (strokes.kind() != ValueKind::array) throw CloudFormatError("\"ink.strokes\" is not an array");
        for (const FieldValue& stroke : strokes.array()) {
            if (stroke.kind() != ValueKind::map) throw CloudFormatError("an ink stroke is not a map");
            Json plain = Json::object();
            const Fields& strokeFields = stroke.map();
            for (auto it = strokeFields.begin(); it != strokeFields.end(); ++it) {
                // Every stroke field except points is copied as its plain value. The points are
                // rebuilt below.
                if (it.key() != "points") plain[it.key()] = plainValue(it.value());
            }
            const FieldValue points = FieldValue::of(strokeFields, "points");
            Json pointList = Json::array();
            if (!points.isAbsentOrNull()) {
                if (points.kind() != ValueKind::array) throw CloudFormatError("ink \"points\" is not an array");
                for (const FieldValue& point : points.array()) {
                    if (point.kind() != ValueKind::map) {
                        // Points stored as lists read as they are.
                        pointList.push_back(plainValue(*point.typed()));
                        continue;
                    }
                    const Json map = plainFields(point.map());
                    // A map point becomes a list in the order x, y, pressure, with null in place
                    // of a missing x or y. For example {x: 1, y: 2} becomes [1, 2], and {x: 1, y:
                    // 2, pressure: 0.5} becomes [1, 2, 0.5].
                    Json list = Json::array();
                    list.push_back(map.contains("x") ? map["x"] : Json());
                    list.push_back(map.contains("y") ? map["y"] : Json());
                    // A missing or null pressure leaves a two-element list rather than a null
                    // third entry.
                    if (map.contains("pressure") && !map["pressure"].is_null()) list.push_back(map["pressure"]);
                    pointList.push_back(std::move(list));
                }
            }
            plain["points"] = std::move(pointList);
            strokeList.push_back(std::move(plain));
        }
    }
    ink["strokes"] = std::move(strokeList);
    const FieldValue space = FieldValue::of(inkFields, "space");
    // A space of any other type is ignored rather than failing the document.
    if (space.kind() == ValueKind::string) ink["space"] = space.string().toStdString();
    return ink;
}

std::optional<Handwriting> readInk(const Fields& fields) {
    const FieldValue value = FieldValue::of(fields, "ink");
    // Ink that is missing, null or not a map means the note has no ink; it is not an error.
    if (value.kind() != ValueKind::map) return std::nullopt;
    Handwriting ink;
    try {
        ink = Handwriting::fromJson(plainInk(value.map()));
    } catch (const RecordFormatError& e) {
        throw CloudFormatError(std::string("\"ink\": ") + e.what());
    }
    // An ink map with no strokes reads as no ink. Ink that encodes with an empty strokes array
    // therefore reads back as none.
    if (ink.isEmpty()) return std::nullopt;
    return ink;
}

// Reads each document; a document that fails is skipped with one line naming it and why.
template <typename T, typename Read>
QList<T> readEach(const QList<CloudDocumentData>& documents, const QString& collectionName, Read read) {
    QList<T> records;
    records.reserve(documents.size());
    for (const CloudDocumentData& document : documents) {
        try {
            // The id is checked before anything is built, because ids become parts of document
            // paths.
            if (!isValidDocumentId(document.id)) throw CloudFormatError("the document id is not usable");
            if (!document.fields.is_object()) throw CloudFormatError("the document has no fields map");
            // A reader that returns nothing drops the document without a warning line.
            if (std::optional<T> record = read(document)) records.append(std::move(*record));
        } catch (const CloudFormatError& e) {
            // The warning names the document as "collection/id".
            qCWarning(velorinLog).noquote()
                << "Skipped cloud document" << collectionName + QLatin1Char('/') + document.id << "-" << e.what();
        }
    }
    return records;
}

}  // namespace

// For example, itemPath("u1", "bookmarks", "b1") builds "users/u1/bookmarks/b1".
QString userPath(const QString& uid) { return QStringLiteral("users/") + uid; }

QString userCollectionPath(const QString& uid, const QString& collectionName) {
    return userPath(uid) + QLatin1Char('/') + collectionName;
}

QString itemPath(const QString& uid, const QString& collectionName, const QString& id) {
    return userCollectionPath(uid, collectionName) + QLatin1Char('/') + id;
}

// For example, collection "bookmarks" and item "b1" give the id "bookmarks_b1".
QString deletionDocumentId(const DeletionRecord& record) {
    return record.collection() + QLatin1Char('_') + record.itemId();
}

QString readingPositionPath(const QString& uid) {
    return itemPath(uid, collection::readingPosition, QStringLiteral("current"));
}

QString settingsPath(const QString& uid) { return itemPath(uid, collection::settings, QStringLiteral("preferences")); }

// The last path segment: "users/u1/notes/n1" gives "n1", and a path without a slash is returned
// whole.
QString documentIdOf(const QString& path) { return path.section(QLatin1Char('/'), -1); }

bool isItemCollection(const QString& name) {
    return name == collection::bookmarks || name == collection::underlines || name == collection::memos ||
           name == collection::notes;
}

bool hasSyncedAt(const QString& collectionName) {
    // Any other name, including one this code does not know, gives true.
    return collectionName != collection::readingMarks && collectionName != collection::deletions;
}

EncodedFields encodeBookmark(const Bookmark& bookmark) {
    FieldsWriter w;
    w.field("reference");
    writeReference(w, bookmark.reference());
    w.field("note");
    w.optionalString(bookmark.note());
    w.field("createdAt");
    w.timestamp(bookmark.createdAt());
    return w.finish();
}

EncodedFields encodeUnderline(const Underline& underline) {
    FieldsWriter w;
    w.field("reference");
    writeReference(w, underline.reference());
    w.field("color");
    // The colour is stored by name, and readUnderlines maps it back with highlightColorFromName,
    // using yellow when it is missing.
    w.string(highlightColorName(underline.color()));
    w.field("createdAt");
    w.timestamp(underline.createdAt());
    return w.finish();
}

EncodedFields encodeMemo(const VerseMemo& memo) {
    FieldsWriter w;
    w.field("reference");
    writeReference(w, memo.reference());
    w.field("content");
    w.string(memo.content());
    w.field("createdAt");
    w.timestamp(memo.createdAt());
    w.field("updatedAt");
    w.timestamp(memo.updatedAt());
    return w.finish();
}

EncodedFields encodeNote(const Note& note) {
    FieldsWriter w;
    w.field("title");
    w.string(note.title());
    w.field("content");
    w.string(note.content());
    w.field("linkedVerses");
    // Missing linked verses are written as an empty array, and readNotes turns a present array
    // into a list. A note without linked verses therefore reads back with an empty list rather
    // than none.
    writeList(w, note.linkedVerses().value_or(QList<VerseReference>{}), writeReference);
    w.field("spans");
    writeList(w, note.spans(), writeSpan);
    w.field("ink");
    writeInk(w, note.ink());
    // Photos are left out when there are none, and a missing photos field reads back as an empty
    // list.
    if (!note.photos().isEmpty()) {
        w.field("photos");
        writeList(w, note.photos(), writePhoto);
    }
    w.field("createdAt");
    w.timestamp(note.createdAt());
    w.field("updatedAt");
    w.timestamp(note.updatedAt());
    return w.finish();
}

EncodedFields encodeReadingMark(const ReadingMark& mark) {
    FieldsWriter w;
    w.field("bookId");
    w.string(mark.bookId());
    w.field("chapter");
    w.integer(mark.chapter());
    w.field("read");
    w.boolean(mark.read());
    w.field("updatedAt");
    w.timestamp(mark.updatedAt());
    return w.finish();
}

EncodedFields encodeDeletion(const DeletionRecord& record) {
    FieldsWriter w;
    w.field("collection");
    w.string(record.collection());
    w.field("itemId");
    w.string(record.itemId());
    w.field("deletedAt");
    w.timestamp(record.deletedAt());
    return w.finish();
}

EncodedFields encodeReadingPosition(const ReadingPosition& position) {
    FieldsWriter w;
    w.field("bookId");
    w.string(position.bookId());
    w.field("chapter");
    w.integer(position.chapter());
    w.field("verse");
    w.optionalString(position.verse());
    w.field("scrollOffset");
    w.number(position.scrollOffset());
    w.field("timestamp");
    w.timestamp(position.timestamp());
    return w.finish();
}

EncodedFields encodeSettings(double fontSize) {
    FieldsWriter w;
    w.field("fontSize");
    w.number(fontSize);
    return w.finish();
}

// Each *Fields value is the parse of the encoded text, so it matches exactly what a push writes
// for the record.
Fields bookmarkFields(const Bookmark& bookmark) { return parsed(encodeBookmark(bookmark)); }
Fields underlineFields(const Underline& underline) { return parsed(encodeUnderline(underline)); }
Fields memoFields(const VerseMemo& memo) { return parsed(encodeMemo(memo)); }
Fields noteFields(const Note& note) { return parsed(encodeNote(note)); }
Fields readingMarkFields(const ReadingMark& mark) { return parsed(encodeReadingMark(mark)); }
Fields deletionFields(const DeletionRecord& record) { return parsed(encodeDeletion(record)); }
Fields readingPositionFields(const ReadingPosition& position) { return parsed(encodeReadingPosition(position)); }
Fields settingsFields(double fontSize) { return parsed(encodeSettings(fontSize)); }

Json inkValue(const std::optional<Handwriting>& ink) {
    FieldsWriter w;
    w.field("ink");
    writeInk(w, ink);
    // The ink is written as a one-field document, and only its "ink" entry is kept.
    return parsed(w.finish())["ink"];
}

Fields accountFields(const QString& displayName, const std::optional<QString>& email) {
    Fields fields = Fields::object();
    // These fields are built directly as values, without FieldsWriter.
    fields["displayName"] = stringValue(displayName);
    fields["email"] = optionalStringValue(email);
    return fields;
}

std::optional<VerseReference> readReference(const FieldValue& value) {
    // A reference that is not a map gives nothing without a warning. A map with a bad field gives
    // nothing and logs the first problem found.
    if (value.kind() != ValueKind::map) return std::nullopt;
    const Fields& fields = value.map();
    const FieldValue bookId = FieldValue::of(fields, "bookId");
    const FieldValue chapter = FieldValue::of(fields, "chapter");
    const FieldValue verse = FieldValue::of(fields, "verse");
    const char* problem = nullptr;
    if (bookId.kind() != ValueKind::string) {
        problem = "\"bookId\" is not a string";
    } else if (chapter.kind() != ValueKind::integer) {
        problem = "\"chapter\" is not an integer";
    } else if (verse.kind() != ValueKind::string) {
        problem = "\"verse\" is not a string";
    } else if (!isKnownBookId(bookId.string())) {
        problem = "unknown book id";
    } else if (chapter.integer() < 1 || chapter.integer() > std::numeric_limits<int>::max()) {
        problem = "\"chapter\" is out of range";
    }
    if (problem) {
        qCWarning(velorinLog).noquote() << "Failed to parse reference:" << problem;
        return std::nullopt;
    }
    return VerseReference(bookId.string(), static_cast<int>(chapter.integer()), verse.string());
}

DateTime readTime(const FieldValue& value, const std::optional<DateTime>& fallback) {
    // A timestamp is converted from its instant, and a string is parsed. Any other kind, or a
    // string that does not parse, falls through to the fallback.
    if (value.kind() == ValueKind::timestamp) {
        if (const auto instant = value.timestamp())
            return DateTime::fromMicrosecondsSinceEpoch(instant->microsecondsSinceEpoch(), false);
    } else if (value.kind() == ValueKind::string) {
        if (const auto parsed = DateTime::parse(value.string())) return *parsed;
    }
    // With no fallback, a document that lacks its time gets the time it was read, so that value
    // changes on every read.
    return fallback ? *fallback : DateTime::now();
}

QList<Bookmark> readBookmarks(const QList<CloudDocumentData>& documents) {
    return readEach<Bookmark>(
        documents, collection::bookmarks, [](const CloudDocumentData& d) -> std::optional<Bookmark> {
            const auto reference = readReference(FieldValue::of(d.fields, "reference"));
            // A document without a usable reference is dropped silently. A note of the wrong type
            // throws, so the document is skipped with a warning.
            if (!reference) return std::nullopt;
            auto note = optionalString(d.fields, "note");
            return Bookmark(*reference, std::move(note), d.id, readTime(FieldValue::of(d.fields, "createdAt")));
        });
}

QList<Underline> readUnderlines(const QList<CloudDocumentData>& documents) {
    return readEach<Underline>(
        documents, collection::underlines, [](const CloudDocumentData& d) -> std::optional<Underline> {
            const auto reference = readReference(FieldValue::of(d.fields, "reference"));
            if (!reference) return std::nullopt;
            const auto color = optionalString(d.fields, "color");
            return Underline(*reference, color ? highlightColorFromName(*color) : HighlightColor::yellow, d.id,
                             readTime(FieldValue::of(d.fields, "createdAt")));
        });
}

QList<VerseMemo> readMemos(const QList<CloudDocumentData>& documents) {
    return readEach<VerseMemo>(documents, collection::memos,
                               [](const CloudDocumentData& d) -> std::optional<VerseMemo> {
                                   const auto reference = readReference(FieldValue::of(d.fields, "reference"));
                                   if (!reference) return std::nullopt;
                                   // Missing or null content becomes the empty string.
                                   QString content = optionalString(d.fields, "content").value_or(QString());
                                   const DateTime createdAt = readTime(FieldValue::of(d.fields, "createdAt"));
                                   return VerseMemo(d.id, *reference, std::move(content), createdAt,
                                                    readTime(FieldValue::of(d.fields, "updatedAt"), createdAt));
                               });
}

QList<Note> readNotes(const QList<CloudDocumentData>& documents) {
    return readEach<Note>(documents, collection::notes, [](const CloudDocumentData& d) -> std::optional<Note> {
        QString title = optionalString(d.fields, "title").value_or(QString());
        QString content = optionalString(d.fields, "content").value_or(QString());
        std::optional<QList<VerseReference>> linkedVerses;
        // A missing or null array means no linked verses. In a present array each unreadable
        // reference is dropped on its own, and the rest are kept.
        if (const auto entries = optionalArray(d.fields, "linkedVerses")) {
            linkedVerses.emplace();
            for (const FieldValue& entry : *entries) {
                if (auto reference = readReference(entry)) linkedVerses->append(std::move(*reference));
            }
        }
        QList<NoteSpan> spans;
        // One bad span or photo entry fails the whole note, unlike the linked verses above.
        if (const auto entries = optionalArray(d.fields, "spans")) spans = readMaps<NoteSpan>(*entries, "spans");
        std::optional<Handwriting> ink = readInk(d.fields);
        QList<NotePhoto> photos;
        if (const auto entries = optionalArray(d.fields, "photos")) photos = readMaps<NotePhoto>(*entries, "photos");
        const DateTime createdAt = readTime(FieldValue::of(d.fields, "createdAt"));
        const DateTime updatedAt = readTime(FieldValue::of(d.fields, "updatedAt"), createdAt);
        return Note(std::move(title), std::move(content),
                    Note::Options{.id = d.id,
                                  .linkedVerses = std::move(linkedVerses),
                                  .spans = std::move(spans),
                                  .ink = std::move(ink),
                                  .photos = std::move(photos),
                                  .createdAt = createdAt,
                                  .updatedAt = updatedAt});
    });
}

QList<DeletionRecord> readDeletions(const QList<CloudDocumentData>& documents) {
    return readEach<DeletionRecord>(
        documents, collection::deletions, [](const CloudDocumentData& d) -> std::optional<DeletionRecord> {
            auto collectionName = optionalString(d.fields, "collection");
            auto itemId = optionalString(d.fields, "itemId");
            // A missing collection or item id drops the record silently, while a present but
            // unusable one skips it with a warning.
            if (!collectionName || !itemId) return std::nullopt;
            // Both become parts of document paths when the record is pushed again.
            if (!isValidDocumentId(*collectionName) || !isValidDocumentId(*itemId))
                throw CloudFormatError("\"collection\" or \"itemId\" is not usable as a document id");
            return DeletionRecord(std::move(*collectionName), std::move(*itemId),
                                  readTime(FieldValue::of(d.fields, "deletedAt")));
        });
}

QList<ReadingMark> readReadingMarks(const QList<CloudDocumentData>& documents) {
    return readEach<ReadingMark>(documents, collection::readingMarks,
                                 [](const CloudDocumentData& d) -> std::optional<ReadingMark> {
                                     auto bookId = optionalString(d.fields, "bookId");
                                     if (!bookId) return std::nullopt;
                                     // A missing bookId drops the mark silently, but an unknown
                                     // book id skips it with a warning.
                                     if (!isKnownBookId(*bookId)) throw CloudFormatError("unknown book id");
                                     const FieldValue chapter = FieldValue::of(d.fields, "chapter");
                                     // A chapter that is not an integer drops the mark silently.
                                     if (chapter.kind() != ValueKind::integer) return std::nullopt;
                                     if (chapter.integer() < 1 || chapter.integer() > std::numeric_limits<int>::max())
                                         throw CloudFormatError("\"chapter\" is out of range");
                                     const FieldValue read = FieldValue::of(d.fields, "read");
                                     // A missing or null read flag counts as read.
                                     bool isRead = true;
                                     if (!read.isAbsentOrNull()) {
                                         if (read.kind() != ValueKind::boolean)
                                             throw CloudFormatError("\"read\" is not a boolean");
                                         isRead = read.boolean();
                                     }
                                     return ReadingMark(std::move(*bookId), static_cast<int>(chapter.integer()), isRead,
                                                        readTime(FieldValue::of(d.fields, "updatedAt")));
                                 });
}

}  // namespace velorin::cloud
