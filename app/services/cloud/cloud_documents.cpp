#include "services/cloud/cloud_documents.h"

#include <cmath>
#include <limits>

#include "models/bible.h"
#include "platform/log.h"

namespace velorin::cloud {

namespace {

Json referenceValue(const VerseReference& reference) {
    Fields fields = Fields::object();
    fields["bookId"] = stringValue(reference.bookId());
    fields["chapter"] = integerValue(reference.chapter());
    fields["verse"] = stringValue(reference.verse());
    return mapValue(std::move(fields));
}

Json spanValue(const NoteSpan& span) {
    Fields fields = Fields::object();
    fields["start"] = integerValue(span.start());
    fields["end"] = integerValue(span.end());
    fields["underline"] = booleanValue(span.underline());
    if (span.colorValue()) fields["colorValue"] = integerValue(*span.colorValue());
    if (span.fontSize() && std::isfinite(*span.fontSize())) fields["fontSize"] = doubleValue(*span.fontSize());
    return mapValue(std::move(fields));
}

Json photoValue(const NotePhoto& photo) {
    Fields fields = Fields::object();
    fields["id"] = stringValue(photo.id());
    fields["x"] = doubleValue(photo.x());
    fields["y"] = doubleValue(photo.y());
    fields["width"] = doubleValue(photo.width());
    fields["height"] = doubleValue(photo.height());
    fields["dataBase64"] = stringValue(photo.dataBase64());
    return mapValue(std::move(fields));
}

Json strokeValue(const InkStroke& stroke) {
    Json points = Json::array();
    for (const InkPoint& point : stroke.points()) {
        // Such a point cannot be drawn, and the local form drops it as well.
        if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.pressure)) continue;
        Fields fields = Fields::object();
        fields["x"] = doubleValue(point.x);
        fields["y"] = doubleValue(point.y);
        fields["pressure"] = doubleValue(point.pressure);
        points.push_back(mapValue(std::move(fields)));
    }
    Fields fields = Fields::object();
    fields["colorValue"] = integerValue(stroke.colorValue());
    fields["width"] = doubleValue(stroke.width());
    fields["pointer"] = stringValue(stroke.pointer());
    fields["points"] = arrayValue(std::move(points));
    return mapValue(std::move(fields));
}

template <typename T, typename Encode>
Json listValue(const QList<T>& items, Encode encode) {
    Json values = Json::array();
    for (const T& item : items) values.push_back(encode(item));
    return arrayValue(std::move(values));
}

// A string, or nothing for null and absent; another type fails the document.
std::optional<QString> optionalString(const Fields& fields, const char* name) {
    const FieldValue value = FieldValue::of(fields, name);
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
                    Json list = Json::array();
                    list.push_back(map.contains("x") ? map["x"] : Json());
                    list.push_back(map.contains("y") ? map["y"] : Json());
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
    if (space.kind() == ValueKind::string) ink["space"] = space.string().toStdString();
    return ink;
}

std::optional<Handwriting> readInk(const Fields& fields) {
    const FieldValue value = FieldValue::of(fields, "ink");
    if (value.kind() != ValueKind::map) return std::nullopt;
    Handwriting ink;
    try {
        ink = Handwriting::fromJson(plainInk(value.map()));
    } catch (const RecordFormatError& e) {
        throw CloudFormatError(std::string("\"ink\": ") + e.what());
    }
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
            if (!isValidDocumentId(document.id)) throw CloudFormatError("the document id is not usable");
            if (!document.fields.is_object()) throw CloudFormatError("the document has no fields map");
            if (std::optional<T> record = read(document)) records.append(std::move(*record));
        } catch (const CloudFormatError& e) {
            qCWarning(velorinLog).noquote()
                << "Skipped cloud document" << collectionName + QLatin1Char('/') + document.id << "-" << e.what();
        }
    }
    return records;
}

}  // namespace

QString userPath(const QString& uid) { return QStringLiteral("users/") + uid; }

QString userCollectionPath(const QString& uid, const QString& collectionName) {
    return userPath(uid) + QLatin1Char('/') + collectionName;
}

QString itemPath(const QString& uid, const QString& collectionName, const QString& id) {
    return userCollectionPath(uid, collectionName) + QLatin1Char('/') + id;
}

QString deletionDocumentId(const DeletionRecord& record) {
    return record.collection() + QLatin1Char('_') + record.itemId();
}

QString readingPositionPath(const QString& uid) {
    return itemPath(uid, collection::readingPosition, QStringLiteral("current"));
}

QString settingsPath(const QString& uid) { return itemPath(uid, collection::settings, QStringLiteral("preferences")); }

QString documentIdOf(const QString& path) { return path.section(QLatin1Char('/'), -1); }

bool isItemCollection(const QString& name) {
    return name == collection::bookmarks || name == collection::underlines || name == collection::memos ||
           name == collection::notes;
}

bool hasSyncedAt(const QString& collectionName) {
    return collectionName != collection::readingMarks && collectionName != collection::deletions;
}

Fields bookmarkFields(const Bookmark& bookmark) {
    Fields fields = Fields::object();
    fields["reference"] = referenceValue(bookmark.reference());
    fields["note"] = optionalStringValue(bookmark.note());
    fields["createdAt"] = timestampValue(bookmark.createdAt());
    return fields;
}

Fields underlineFields(const Underline& underline) {
    Fields fields = Fields::object();
    fields["reference"] = referenceValue(underline.reference());
    fields["color"] = stringValue(highlightColorName(underline.color()));
    fields["createdAt"] = timestampValue(underline.createdAt());
    return fields;
}

Fields memoFields(const VerseMemo& memo) {
    Fields fields = Fields::object();
    fields["reference"] = referenceValue(memo.reference());
    fields["content"] = stringValue(memo.content());
    fields["createdAt"] = timestampValue(memo.createdAt());
    fields["updatedAt"] = timestampValue(memo.updatedAt());
    return fields;
}

Json inkValue(const std::optional<Handwriting>& ink) {
    Fields fields = Fields::object();
    if (!ink) {
        fields["strokes"] = arrayValue();
        return mapValue(std::move(fields));
    }
    fields["strokes"] = listValue(ink->strokes(), strokeValue);
    if (!ink->isLegacyPad()) fields["space"] = stringValue(QString(Handwriting::pageSpace));
    return mapValue(std::move(fields));
}

Fields noteFields(const Note& note) {
    Fields fields = Fields::object();
    fields["title"] = stringValue(note.title());
    fields["content"] = stringValue(note.content());
    fields["linkedVerses"] = listValue(note.linkedVerses().value_or(QList<VerseReference>{}), referenceValue);
    fields["spans"] = listValue(note.spans(), spanValue);
    fields["ink"] = inkValue(note.ink());
    if (!note.photos().isEmpty()) fields["photos"] = listValue(note.photos(), photoValue);
    fields["createdAt"] = timestampValue(note.createdAt());
    fields["updatedAt"] = timestampValue(note.updatedAt());
    return fields;
}

Fields readingMarkFields(const ReadingMark& mark) {
    Fields fields = Fields::object();
    fields["bookId"] = stringValue(mark.bookId());
    fields["chapter"] = integerValue(mark.chapter());
    fields["read"] = booleanValue(mark.read());
    fields["updatedAt"] = timestampValue(mark.updatedAt());
    return fields;
}

Fields deletionFields(const DeletionRecord& record) {
    Fields fields = Fields::object();
    fields["collection"] = stringValue(record.collection());
    fields["itemId"] = stringValue(record.itemId());
    fields["deletedAt"] = timestampValue(record.deletedAt());
    return fields;
}

Fields readingPositionFields(const ReadingPosition& position) {
    Fields fields = Fields::object();
    fields["bookId"] = stringValue(position.bookId());
    fields["chapter"] = integerValue(position.chapter());
    fields["verse"] = optionalStringValue(position.verse());
    fields["scrollOffset"] = doubleValue(position.scrollOffset());
    fields["timestamp"] = timestampValue(position.timestamp());
    return fields;
}

Fields settingsFields(double fontSize) {
    Fields fields = Fields::object();
    fields["fontSize"] = doubleValue(fontSize);
    return fields;
}

Fields accountFields(const QString& displayName, const std::optional<QString>& email) {
    Fields fields = Fields::object();
    fields["displayName"] = stringValue(displayName);
    fields["email"] = optionalStringValue(email);
    return fields;
}

std::optional<VerseReference> readReference(const FieldValue& value) {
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
    if (value.kind() == ValueKind::timestamp) {
        if (const auto instant = value.timestamp())
            return DateTime::fromMicrosecondsSinceEpoch(instant->microsecondsSinceEpoch(), false);
    } else if (value.kind() == ValueKind::string) {
        if (const auto parsed = DateTime::parse(value.string())) return *parsed;
    }
    return fallback ? *fallback : DateTime::now();
}

QList<Bookmark> readBookmarks(const QList<CloudDocumentData>& documents) {
    return readEach<Bookmark>(
        documents, collection::bookmarks, [](const CloudDocumentData& d) -> std::optional<Bookmark> {
            const auto reference = readReference(FieldValue::of(d.fields, "reference"));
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
        if (const auto entries = optionalArray(d.fields, "linkedVerses")) {
            linkedVerses.emplace();
            for (const FieldValue& entry : *entries) {
                if (auto reference = readReference(entry)) linkedVerses->append(std::move(*reference));
            }
        }
        QList<NoteSpan> spans;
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
                                     if (!isKnownBookId(*bookId)) throw CloudFormatError("unknown book id");
                                     const FieldValue chapter = FieldValue::of(d.fields, "chapter");
                                     if (chapter.kind() != ValueKind::integer) return std::nullopt;
                                     if (chapter.integer() < 1 || chapter.integer() > std::numeric_limits<int>::max())
                                         throw CloudFormatError("\"chapter\" is out of range");
                                     const FieldValue read = FieldValue::of(d.fields, "read");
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
