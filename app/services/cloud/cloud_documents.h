#pragma once
// The account's documents in the cloud: their paths, the fields each record is written with, and
// the readers that turn documents back into profile records. Readers treat every document as
// outside input: a document of the wrong shape is skipped with one log line and the rest of its
// collection is still read; book ids must be among the 66 known ones.
#include <QList>
#include <QString>
#include <optional>

#include "models/profile_records.h"
#include "services/cloud/cloud_values.h"

namespace velorin::cloud {

// Collection names under "users"/{uid}.
namespace collection {
inline const QString bookmarks = QStringLiteral("bookmarks");
inline const QString underlines = QStringLiteral("underlines");
inline const QString memos = QStringLiteral("memos");
inline const QString notes = QStringLiteral("notes");
inline const QString readingMarks = QStringLiteral("readingMarks");
inline const QString deletions = QStringLiteral("deletions");
inline const QString readingPosition = QStringLiteral("readingPosition");
inline const QString settings = QStringLiteral("settings");
}  // namespace collection

// Field names that the writer fills with the server's time.
inline const QString syncedAtField = QStringLiteral("syncedAt");
inline const QString platformName = QStringLiteral("macos");
inline const QString defaultDisplayName = QStringLiteral("Reader");

// "users/{uid}" and paths below it.
QString userPath(const QString& uid);
QString userCollectionPath(const QString& uid, const QString& collectionName);
QString itemPath(const QString& uid, const QString& collectionName, const QString& id);
// "{collection}_{itemId}".
QString deletionDocumentId(const DeletionRecord& record);
QString readingPositionPath(const QString& uid);  // ".../readingPosition/current"
QString settingsPath(const QString& uid);         // ".../settings/preferences"
// The last segment of a document path.
QString documentIdOf(const QString& path);

// Whether the name is one of the four item collections that deletion records may remove from.
bool isItemCollection(const QString& name);

// The fields each record is written with, encoded as a write sends them. The server-time field
// ("syncedAt" where a document has one) is not among them: the writer adds it as a transform.
EncodedFields encodeBookmark(const Bookmark& bookmark);
EncodedFields encodeUnderline(const Underline& underline);
EncodedFields encodeMemo(const VerseMemo& memo);
// Without photos the note has no "photos" field; the writer still clears a stored one.
EncodedFields encodeNote(const Note& note);
EncodedFields encodeReadingMark(const ReadingMark& mark);
EncodedFields encodeDeletion(const DeletionRecord& record);
EncodedFields encodeReadingPosition(const ReadingPosition& position);
EncodedFields encodeSettings(double fontSize);

// The same fields as values.
Fields bookmarkFields(const Bookmark& bookmark);
Fields underlineFields(const Underline& underline);
Fields memoFields(const VerseMemo& memo);
Fields noteFields(const Note& note);
Fields readingMarkFields(const ReadingMark& mark);
Fields deletionFields(const DeletionRecord& record);
Fields readingPositionFields(const ReadingPosition& position);
Fields settingsFields(double fontSize);
// "displayName" and "email"; times, "platform" and links are the writer's.
Fields accountFields(const QString& displayName, const std::optional<QString>& email);

// Which of a document kind's fields get the server's time on every write.
bool hasSyncedAt(const QString& collectionName);

// The cloud form of ink: points as maps {"x", "y", "pressure"}.
Json inkValue(const std::optional<Handwriting>& ink);

// A document as listed: its id (the last path segment) and its fields.
struct CloudDocumentData {
    QString id;
    Fields fields;
};

// Each reader gives the records in the order of the documents and skips, with one log line, a
// document that does not give one.
QList<Bookmark> readBookmarks(const QList<CloudDocumentData>& documents);
QList<Underline> readUnderlines(const QList<CloudDocumentData>& documents);
QList<VerseMemo> readMemos(const QList<CloudDocumentData>& documents);
QList<Note> readNotes(const QList<CloudDocumentData>& documents);
QList<DeletionRecord> readDeletions(const QList<CloudDocumentData>& documents);
QList<ReadingMark> readReadingMarks(const QList<CloudDocumentData>& documents);

// The reference reader: nothing for a value that is not a map (silently) or a map with fields of
// the wrong type or an unknown book (logged "Failed to parse reference: ...").
std::optional<VerseReference> readReference(const FieldValue& value);
// The time reader: a timestamp's instant in local time; a parsable ISO 8601 string; otherwise
// the fallback, else now.
DateTime readTime(const FieldValue& value, const std::optional<DateTime>& fallback = std::nullopt);

}  // namespace velorin::cloud
