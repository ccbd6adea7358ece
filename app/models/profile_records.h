#pragma once
// The records of a local profile and their stored JSON. All are immutable values; a change
// builds new ones (copyWith).
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "models/date_time.h"
#include "models/json_fields.h"
#include "models/note.h"
#include "models/verse_reference.h"

namespace velorin {

class Bookmark {
public:
    Bookmark(VerseReference reference, std::optional<QString> note = std::nullopt,
             std::optional<QString> id = std::nullopt, std::optional<DateTime> createdAt = std::nullopt);

    const QString& id() const { return _id; }
    const VerseReference& reference() const { return _reference; }
    const DateTime& createdAt() const { return _createdAt; }
    const std::optional<QString>& note() const { return _note; }

    bool operator==(const Bookmark&) const = default;

    void writeJson(JsonWriter& writer) const;
    Json toJson() const { return toJsonDocument(*this); }
    static Bookmark fromJson(JsonView json);
    static Bookmark fromJson(const Json& json) { return fromJsonDocument<Bookmark>(json); }

private:
    QString _id;
    VerseReference _reference;
    DateTime _createdAt;
    std::optional<QString> _note;
};

// Stored by name; the order is the order of the colour choices.
enum class HighlightColor { yellow, green, blue, pink, orange };

QString highlightColorName(HighlightColor color);
// Exact lower-case names; every other text, the empty one included, gives yellow.
HighlightColor highlightColorFromName(const QString& name);

// A highlight of one verse.
class Underline {
public:
    Underline(VerseReference reference, HighlightColor color, std::optional<QString> id = std::nullopt,
              std::optional<DateTime> createdAt = std::nullopt);

    const QString& id() const { return _id; }
    const VerseReference& reference() const { return _reference; }
    HighlightColor color() const { return _color; }
    const DateTime& createdAt() const { return _createdAt; }

    bool operator==(const Underline&) const = default;

    void writeJson(JsonWriter& writer) const;
    Json toJson() const { return toJsonDocument(*this); }
    static Underline fromJson(JsonView json);
    static Underline fromJson(const Json& json) { return fromJsonDocument<Underline>(json); }

private:
    QString _id;
    VerseReference _reference;
    HighlightColor _color;
    DateTime _createdAt;
};

// The older per-verse note; kept, merged with the cloud and turned into a note once.
class VerseMemo {
public:
    VerseMemo(QString id, VerseReference reference, QString content, DateTime createdAt, DateTime updatedAt)
        : _id(std::move(id)),
          _reference(std::move(reference)),
          _content(std::move(content)),
          _createdAt(createdAt),
          _updatedAt(updatedAt) {}

    const QString& id() const { return _id; }
    const VerseReference& reference() const { return _reference; }
    const QString& content() const { return _content; }
    const DateTime& createdAt() const { return _createdAt; }
    const DateTime& updatedAt() const { return _updatedAt; }

    bool operator==(const VerseMemo&) const = default;

    void writeJson(JsonWriter& writer) const;
    Json toJson() const { return toJsonDocument(*this); }
    static VerseMemo fromJson(JsonView json);
    static VerseMemo fromJson(const Json& json) { return fromJsonDocument<VerseMemo>(json); }

private:
    QString _id;
    VerseReference _reference;
    QString _content;
    DateTime _createdAt;
    DateTime _updatedAt;
};

// Whether one chapter was read; a mark with read false means "marked as not read".
class ReadingMark {
public:
    ReadingMark(QString bookId, int chapter, bool read, DateTime updatedAt)
        : _bookId(std::move(bookId)), _chapter(chapter), _read(read), _updatedAt(updatedAt) {}

    const QString& bookId() const { return _bookId; }
    int chapter() const { return _chapter; }
    bool read() const { return _read; }
    const DateTime& updatedAt() const { return _updatedAt; }

    // "gen:1": the key of the mark in a profile, in merges and in the cloud.
    QString id() const;

    bool operator==(const ReadingMark&) const = default;

    void writeJson(JsonWriter& writer) const;
    Json toJson() const { return toJsonDocument(*this); }
    static ReadingMark fromJson(JsonView json);
    static ReadingMark fromJson(const Json& json) { return fromJsonDocument<ReadingMark>(json); }

private:
    QString _bookId;
    int _chapter;
    bool _read;
    DateTime _updatedAt;
};

QString readingMarkId(const QString& bookId, int chapter);

class ReadingPosition {
public:
    ReadingPosition(QString bookId, int chapter, std::optional<QString> verse = std::nullopt,
                    double scrollOffset = 0, std::optional<DateTime> timestamp = std::nullopt);

    const QString& bookId() const { return _bookId; }
    int chapter() const { return _chapter; }
    const std::optional<QString>& verse() const { return _verse; }
    // Logical pixels of the chapter view.
    double scrollOffset() const { return _scrollOffset; }
    const DateTime& timestamp() const { return _timestamp; }

    bool operator==(const ReadingPosition&) const = default;

    void writeJson(JsonWriter& writer) const;
    Json toJson() const { return toJsonDocument(*this); }
    static ReadingPosition fromJson(JsonView json);
    static ReadingPosition fromJson(const Json& json) { return fromJsonDocument<ReadingPosition>(json); }

private:
    QString _bookId;
    int _chapter;
    std::optional<QString> _verse;
    double _scrollOffset;
    DateTime _timestamp;
};

// Keeps a deleted item from coming back in a cloud merge.
class DeletionRecord {
public:
    DeletionRecord(QString collection, QString itemId, DateTime deletedAt)
        : _collection(std::move(collection)), _itemId(std::move(itemId)), _deletedAt(deletedAt) {}

    // "bookmarks", "underlines", "notes" (and "memos" from the cloud).
    const QString& collection() const { return _collection; }
    const QString& itemId() const { return _itemId; }
    const DateTime& deletedAt() const { return _deletedAt; }

    // Collection and item id joined by ":"; a profile keeps one record per key.
    QString key() const { return _collection + QLatin1Char(':') + _itemId; }

    bool operator==(const DeletionRecord&) const = default;

    void writeJson(JsonWriter& writer) const;
    Json toJson() const { return toJsonDocument(*this); }
    static DeletionRecord fromJson(JsonView json);
    static DeletionRecord fromJson(const Json& json) { return fromJsonDocument<DeletionRecord>(json); }

private:
    QString _collection;
    QString _itemId;
    DateTime _deletedAt;
};

// One local profile.
class UserProfile {
public:
    struct Options {
        std::optional<QString> id{};          // a new UUID when absent
        std::optional<DateTime> createdAt{};  // now when absent
        std::optional<DateTime> lastUsedAt{};  // now when absent
        std::optional<QString> linkedAccountId{};
        std::optional<QString> linkedAccountEmail{};
        std::optional<DateTime> linkedAt{};
    };

    // `avatarColor` is "#" and six upper-case hex digits, such as "#4CAF50".
    UserProfile(QString name, std::optional<QString> avatarColor)
        : UserProfile(std::move(name), std::move(avatarColor), Options()) {}
    UserProfile(QString name, std::optional<QString> avatarColor, Options options);

    const QString& id() const { return _id; }
    const QString& name() const { return _name; }
    const std::optional<QString>& avatarColor() const { return _avatarColor; }
    const DateTime& createdAt() const { return _createdAt; }
    const DateTime& lastUsedAt() const { return _lastUsedAt; }
    const std::optional<QString>& linkedAccountId() const { return _linkedAccountId; }
    const std::optional<QString>& linkedAccountEmail() const { return _linkedAccountEmail; }
    const std::optional<DateTime>& linkedAt() const { return _linkedAt; }

    // A field not given keeps its value, so a link cannot be cleared this way.
    struct Changes {
        std::optional<QString> name{};
        std::optional<DateTime> lastUsedAt{};
        std::optional<QString> linkedAccountId{};
        std::optional<QString> linkedAccountEmail{};
        std::optional<DateTime> linkedAt{};
    };
    UserProfile copyWith(const Changes& changes) const;

    bool operator==(const UserProfile&) const = default;

    void writeJson(JsonWriter& writer) const;
    Json toJson() const { return toJsonDocument(*this); }
    static UserProfile fromJson(JsonView json);
    static UserProfile fromJson(const Json& json) { return fromJsonDocument<UserProfile>(json); }

private:
    QString _id;
    QString _name;
    std::optional<QString> _avatarColor;
    DateTime _createdAt;
    DateTime _lastUsedAt;
    std::optional<QString> _linkedAccountId;
    std::optional<QString> _linkedAccountEmail;
    std::optional<DateTime> _linkedAt;
};

class ProfileTextCache;

// Everything one profile holds. Lists keep the order in which the profile store keeps them.
class ProfileData {
public:
    static constexpr double defaultFontSize = 18;

    // The empty data of a profile with nothing stored.
    ProfileData() = default;
    ProfileData(QList<Bookmark> bookmarks, QList<Underline> underlines, QList<VerseMemo> memos, QList<Note> notes,
                QList<DeletionRecord> deletedItems, QList<ReadingMark> readingMarks,
                std::optional<ReadingPosition> lastPosition, double fontSize = defaultFontSize);

    const QList<Bookmark>& bookmarks() const { return _bookmarks; }
    const QList<Underline>& underlines() const { return _underlines; }
    const QList<VerseMemo>& memos() const { return _memos; }
    const QList<Note>& notes() const { return _notes; }
    const QList<DeletionRecord>& deletedItems() const { return _deletedItems; }
    const QList<ReadingMark>& readingMarks() const { return _readingMarks; }
    const std::optional<ReadingPosition>& lastPosition() const { return _lastPosition; }
    double fontSize() const { return _fontSize; }

    // A field not given keeps its value; memos are always kept and the position is never
    // cleared this way.
    struct Changes {
        std::optional<QList<Bookmark>> bookmarks{};
        std::optional<QList<Underline>> underlines{};
        std::optional<QList<Note>> notes{};
        std::optional<QList<DeletionRecord>> deletedItems{};
        std::optional<QList<ReadingMark>> readingMarks{};
        std::optional<ReadingPosition> lastPosition{};
        std::optional<double> fontSize{};
    };
    ProfileData copyWith(Changes changes) const;

    bool operator==(const ProfileData&) const = default;

    void writeJson(JsonWriter& writer) const;
    Json toJson() const { return toJsonDocument(*this); }
    // The stored form: one compact JSON text. With a cache, lists that are still the very lists
    // written last time are not serialized again.
    QString toJsonText(ProfileTextCache* cache = nullptr) const;
    // The same text as UTF-8, as the preference store takes it.
    QByteArray toJsonUtf8(ProfileTextCache* cache = nullptr) const;
    // Throws RecordFormatError; one bad record fails the whole read.
    static ProfileData fromJson(JsonView json);
    static ProfileData fromJson(const Json& json) { return fromJsonDocument<ProfileData>(json); }

private:
    void _write(JsonWriter& writer, ProfileTextCache* cache) const;

    QList<Bookmark> _bookmarks;
    QList<Underline> _underlines;
    QList<VerseMemo> _memos;
    QList<Note> _notes;
    QList<DeletionRecord> _deletedItems;
    QList<ReadingMark> _readingMarks;
    std::optional<ReadingPosition> _lastPosition;
    double _fontSize = defaultFontSize;
};

// The JSON text of the lists last written. A list is reused only while it is the same shared
// list (the cache holds a reference, so its storage cannot be reused for another list).
class ProfileTextCache {
public:
    template <typename T>
    class Entry {
    public:
        const std::string& textFor(const QList<T>& list) {
            if (!_valid || !_list.isSharedWith(list)) {
                JsonWriter writer(std::move(_text));
                writer.array(list);
                _text = writer.take();
                _list = list;
                _valid = true;
            }
            return _text;
        }

    private:
        QList<T> _list;
        std::string _text;
        bool _valid = false;
    };

    Entry<Bookmark> bookmarks;
    Entry<Underline> underlines;
    Entry<VerseMemo> memos;
    Entry<Note> notes;
    Entry<DeletionRecord> deletedItems;
    Entry<ReadingMark> readingMarks;
    // Buffers of the whole text, kept so that megabytes of memory are reused, not fetched anew
    // on every change. The two texts alternate: the store still holds the one written last.
    std::string buffer;
    QByteArray texts[2];
    int nextText = 0;
};

}  // namespace velorin
