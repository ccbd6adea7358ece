/*
 * Reads and writes a profile's records as JSON: bookmarks, underlines, verse memos, reading marks,
 * the last reading position, deletion records, the user profile, and ProfileData, which holds all
 * of them. Each writeJson emits the keys its fromJson reads, and reading goes through the json::
 * helpers, with required keys read by require... calls and others given defaults or left absent.
 * The constructors fill in a new UUID and the current time only when no id or time is given, which
 * the readers here never do for those fields. ProfileData writes through _write, either element by
 * element or, given a ProfileTextCache, from the cache's ready text for each collection, a reused
 * write buffer and two alternating output slots.
 */
#include "models/profile_records.h"

#include <QStringDecoder>
#include <array>
#include <cstring>

namespace velorin {

namespace {

template <typename T>
QList<T> listOrEmpty(JsonView object, const char* key) {
    // Each array element goes through its type's own fromJson; when json::optionalObjectArray
    // gives no list, the collection reads as empty instead of failing.
    return json::optionalObjectArray<T>(object, key, [](JsonView item) { return T::fromJson(item); })
        .value_or(QList<T>{});
}

// Each name's index is the HighlightColor value it names: highlightColorName casts the enum to an
// index and highlightColorFromName casts an index back, so this order must follow the enum's.
const std::array<QString, 5>& colorNames() {
    static const std::array<QString, 5> names = {QStringLiteral("yellow"), QStringLiteral("green"),
                                                 QStringLiteral("blue"), QStringLiteral("pink"),
                                                 QStringLiteral("orange")};
    return names;
}

}  // namespace

// Bookmark

Bookmark::Bookmark(VerseReference reference, std::optional<QString> note, std::optional<QString> id,
                   std::optional<DateTime> createdAt)
    : _id(id ? std::move(*id) : newUuid()),
      _reference(std::move(reference)),
      _createdAt(createdAt ? *createdAt : DateTime::now()),
      _note(std::move(note)) {}

// The reference is nested as VerseReference's own object, and the note goes through
// optionalString, matching json::optionalString on reading.
void Bookmark::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.key("id");
    w.string(_id);
    w.key("reference");
    _reference.writeJson(w);
    w.key("createdAt");
    w.date(_createdAt);
    w.key("note");
    w.optionalString(_note);
    w.endObject();
}

// id and createdAt are required, so a read bookmark keeps its stored id and time instead of
// getting new ones from the constructor.
Bookmark Bookmark::fromJson(JsonView source) {
    const JsonView object = json::requireObject(source, "bookmarks");
    return Bookmark(VerseReference::fromJson(json::requireValue(object, "reference")),
                    json::optionalString(object, "note"), json::requireString(object, "id"),
                    json::requireDate(object, "createdAt"));
}

// HighlightColor

QString highlightColorName(HighlightColor color) { return colorNames()[static_cast<std::size_t>(color)]; }

// A name not among the five falls back to yellow rather than failing, so an unknown stored colour
// reads as yellow.
HighlightColor highlightColorFromName(const QString& name) {
    const auto& names = colorNames();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<HighlightColor>(i);
    return HighlightColor::yellow;
}

// Underline

Underline::Underline(VerseReference reference, HighlightColor color, std::optional<QString> id,
                     std::optional<DateTime> createdAt)
    : _id(id ? std::move(*id) : newUuid()),
      _reference(std::move(reference)),
      _color(color),
      _createdAt(createdAt ? *createdAt : DateTime::now()) {}

void Underline::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.key("id");
    w.string(_id);
    w.key("reference");
    _reference.writeJson(w);
    w.key("color");
    // The colour is stored by name, not by enum number, so the stored form depends only on
    // colorNames.
    w.string(highlightColorName(_color));
    w.key("createdAt");
    w.date(_createdAt);
    w.endObject();
}

// The colour key is required, but its value may be any string; anything unknown becomes yellow.
Underline Underline::fromJson(JsonView source) {
    const JsonView object = json::requireObject(source, "underlines");
    return Underline(VerseReference::fromJson(json::requireValue(object, "reference")),
                     highlightColorFromName(json::requireString(object, "color")), json::requireString(object, "id"),
                     json::requireDate(object, "createdAt"));
}

// VerseMemo

void VerseMemo::writeJson(JsonWriter& w) const {
    // Both timestamps are written, and fromJson requires both, like every other key here.
    w.beginObject();
    w.key("id");
    w.string(_id);
    w.key("reference");
    _reference.writeJson(w);
    w.key("content");
    w.string(_content);
    w.key("createdAt");
    w.date(_createdAt);
    w.key("updatedAt");
    w.date(_updatedAt);
    w.endObject();
}

VerseMemo VerseMemo::fromJson(JsonView source) {
    const JsonView object = json::requireObject(source, "memos");
    return VerseMemo(json::requireString(object, "id"),
                     VerseReference::fromJson(json::requireValue(object, "reference")),
                     json::requireString(object, "content"), json::requireDate(object, "createdAt"),
                     json::requireDate(object, "updatedAt"));
}

// ReadingMark

QString readingMarkId(const QString& bookId, int chapter) {
    // Example: bookId "x" and chapter 3 give "x:3", so two marks of the same book and chapter
    // share one id.
    return bookId + QLatin1Char(':') + QString::number(chapter);
}

// The id is derived, not stored: writeJson leaves it out, and after reading it is rebuilt from
// bookId and chapter.
QString ReadingMark::id() const { return readingMarkId(_bookId, _chapter); }

void ReadingMark::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.key("bookId");
    w.string(_bookId);
    w.key("chapter");
    w.integer(_chapter);
    w.key("read");
    w.boolean(_read);
    w.key("updatedAt");
    w.date(_updatedAt);
    w.endObject();
}

ReadingMark ReadingMark::fromJson(JsonView source) {
    const JsonView object = json::requireObject(source, "readingMarks");
    // A mark stored without a read key reads as read.
    return ReadingMark(json::requireString(object, "bookId"), json::requireInt(object, "chapter"),
                       json::optionalBool(object, "read", true), json::requireDate(object, "updatedAt"));
}

// ReadingPosition

ReadingPosition::ReadingPosition(QString bookId, int chapter, std::optional<QString> verse, double scrollOffset,
                                 std::optional<DateTime> timestamp)
    : _bookId(std::move(bookId)),
      _chapter(chapter),
      _verse(std::move(verse)),
      _scrollOffset(scrollOffset),
      _timestamp(timestamp ? *timestamp : DateTime::now()) {}

void ReadingPosition::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.key("bookId");
    w.string(_bookId);
    w.key("chapter");
    w.integer(_chapter);
    w.key("verse");
    w.optionalString(_verse);
    w.key("scrollOffset");
    w.number(_scrollOffset, 0);
    w.key("timestamp");
    w.date(_timestamp);
    w.endObject();
}

ReadingPosition ReadingPosition::fromJson(JsonView source) {
    const JsonView object = json::requireObject(source, "lastPosition");
    return ReadingPosition(json::requireString(object, "bookId"), json::requireInt(object, "chapter"),
                           json::optionalString(object, "verse"), json::optionalDouble(object, "scrollOffset", 0),
                           json::requireDate(object, "timestamp"));
}

// DeletionRecord

void DeletionRecord::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.key("collection");
    w.string(_collection);
    w.key("itemId");
    w.string(_itemId);
    w.key("deletedAt");
    w.date(_deletedAt);
    w.endObject();
}

DeletionRecord DeletionRecord::fromJson(JsonView source) {
    const JsonView object = json::requireObject(source, "deletedItems");
    return DeletionRecord(json::requireString(object, "collection"), json::requireString(object, "itemId"),
                          json::requireDate(object, "deletedAt"));
}

// UserProfile

UserProfile::UserProfile(QString name, std::optional<QString> avatarColor, Options options)
    : _id(options.id ? std::move(*options.id) : newUuid()),
      _name(std::move(name)),
      _avatarColor(std::move(avatarColor)),
      _linkedAccountId(std::move(options.linkedAccountId)),
      _linkedAccountEmail(std::move(options.linkedAccountEmail)),
      _linkedAt(options.linkedAt) {
    // One clock reading serves both defaults, so a new profile's createdAt and lastUsedAt are
    // equal.
    const DateTime now = DateTime::now();
    _createdAt = options.createdAt.value_or(now);
    _lastUsedAt = options.lastUsedAt.value_or(now);
}

UserProfile UserProfile::copyWith(const Changes& changes) const {
    // id, createdAt and avatarColor always carry over, and each change replaces its field only
    // when set, so copyWith can set the linked-account fields but cannot clear them.
    return UserProfile(changes.name.value_or(_name), _avatarColor,
                       Options{.id = _id,
                               .createdAt = _createdAt,
                               .lastUsedAt = changes.lastUsedAt.value_or(_lastUsedAt),
                               .linkedAccountId = changes.linkedAccountId ? changes.linkedAccountId : _linkedAccountId,
                               .linkedAccountEmail =
                                   changes.linkedAccountEmail ? changes.linkedAccountEmail : _linkedAccountEmail,
                               .linkedAt = changes.linkedAt ? changes.linkedAt : _linkedAt});
}

void UserProfile::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.key("id");
    w.string(_id);
    w.key("name");
    w.string(_name);
    w.key("avatarColor");
    w.optionalString(_avatarColor);
    w.key("createdAt");
    w.date(_createdAt);
    w.key("lastUsedAt");
    w.date(_lastUsedAt);
    w.key("linkedAccountId");
    w.optionalString(_linkedAccountId);
    w.key("linkedAccountEmail");
    w.optionalString(_linkedAccountEmail);
    w.key("linkedAt");
    // An unlinked profile writes linkedAt as an explicit null rather than leaving the key out.
    if (_linkedAt) {
        w.date(*_linkedAt);
    } else {
        w.null();
    }
    w.endObject();
}

UserProfile UserProfile::fromJson(JsonView source) {
    const JsonView object = json::requireObject(source, "user_profiles");
    // id and both times are required, so reading never creates a new id or time; the avatar colour
    // and linked-account fields are optional.
    return UserProfile(json::requireString(object, "name"), json::optionalString(object, "avatarColor"),
                       Options{.id = json::requireString(object, "id"),
                               .createdAt = json::requireDate(object, "createdAt"),
                               .lastUsedAt = json::requireDate(object, "lastUsedAt"),
                               .linkedAccountId = json::optionalString(object, "linkedAccountId"),
                               .linkedAccountEmail = json::optionalString(object, "linkedAccountEmail"),
                               .linkedAt = json::optionalDate(object, "linkedAt")});
}

// ProfileData

ProfileData::ProfileData(QList<Bookmark> bookmarks, QList<Underline> underlines, QList<VerseMemo> memos,
                         QList<Note> notes, QList<DeletionRecord> deletedItems, QList<ReadingMark> readingMarks,
                         std::optional<ReadingPosition> lastPosition, double fontSize)
    : _bookmarks(std::move(bookmarks)),
      _underlines(std::move(underlines)),
      _memos(std::move(memos)),
      _notes(std::move(notes)),
      _deletedItems(std::move(deletedItems)),
      _readingMarks(std::move(readingMarks)),
      _lastPosition(std::move(lastPosition)),
      _fontSize(fontSize) {}

// Changes comes by value so its lists can be moved out. Memos always carry over, and a
// lastPosition change can replace the stored position but never clear it.
ProfileData ProfileData::copyWith(Changes changes) const {
    return ProfileData(changes.bookmarks ? std::move(*changes.bookmarks) : _bookmarks,
                       changes.underlines ? std::move(*changes.underlines) : _underlines, _memos,
                       changes.notes ? std::move(*changes.notes) : _notes,
                       changes.deletedItems ? std::move(*changes.deletedItems) : _deletedItems,
                       changes.readingMarks ? std::move(*changes.readingMarks) : _readingMarks,
                       changes.lastPosition ? std::move(changes.lastPosition) : _lastPosition,
                       changes.fontSize.value_or(_fontSize));
}

// Without a cache, every element of every list is written afresh.
void ProfileData::writeJson(JsonWriter& w) const { _write(w, nullptr); }

void ProfileData::_write(JsonWriter& w, ProfileTextCache* cache) const {
    // entry points to one ProfileTextCache member; with a cache, that member's textFor(items)
    // supplies the collection's whole JSON text, which is written raw instead of element by
    // element. Keys are always written in the order below.
    const auto list = [&](const auto& items, auto entry) {
        if (cache) {
            w.raw((cache->*entry).textFor(items));
        } else {
            w.array(items);
        }
    };
    w.beginObject();
    w.key("bookmarks");
    list(_bookmarks, &ProfileTextCache::bookmarks);
    w.key("underlines");
    list(_underlines, &ProfileTextCache::underlines);
    w.key("memos");
    list(_memos, &ProfileTextCache::memos);
    w.key("notes");
    list(_notes, &ProfileTextCache::notes);
    w.key("deletedItems");
    list(_deletedItems, &ProfileTextCache::deletedItems);
    w.key("readingMarks");
    list(_readingMarks, &ProfileTextCache::readingMarks);
    w.key("lastPosition");
    // An absent position is written as an explicit null rather than being left out.
    if (_lastPosition) {
        _lastPosition->writeJson(w);
    } else {
        w.null();
    }
    w.key("fontSize");
    w.number(_fontSize, defaultFontSize);
    w.endObject();
}

// The text is rendered as UTF-8 first and then converted, so both forms share one writing path.
QString ProfileData::toJsonText(ProfileTextCache* cache) const { return QString::fromUtf8(toJsonUtf8(cache)); }

QByteArray ProfileData::toJsonUtf8(ProfileTextCache* cache) const {
    // Without a cache, a fresh writer renders everything and its text is copied out.
    if (!cache) {
        JsonWriter writer;
        _write(writer, nullptr);
        const std::string& text = writer.text();
        return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    }
    // The cache's buffer is moved into the writer and taken back afterwards, so it returns to the
    // cache for the next call.
    JsonWriter writer(std::move(cache->buffer));
    _write(writer, cache);
    cache->buffer = writer.take();

    // nextText ^= 1 alternates between two slots, so this call never overwrites the text the
    // previous call returned.
    QByteArray& target = cache->texts[cache->nextText];
    cache->nextText ^= 1;
    // Its memory is reused only when nobody else holds it any more (else a fresh one, rather
    // than a copy of the old text that is overwritten at once).
    if (!target.isDetached()) target = QByteArray();
    // Both the resize and the memcpy follow the buffer's size, so the slot ends up holding exactly
    // the new text and none of the old.
    target.resize(static_cast<qsizetype>(cache->buffer.size()));
    std::memcpy(target.data(), cache->buffer.data(), cache->buffer.size());
    // The returned array shares the slot's data; if a caller still holds it two calls later, the
    // slot is not detached and gets new memory instead.
    return target;
}

ProfileData ProfileData::fromJson(JsonView source) {
    const JsonView object = json::requireObject(source, "profile data");
    std::optional<ReadingPosition> lastPosition;
    // lastPosition is parsed only when optionalValue yields a value; otherwise it stays absent.
    if (const auto position = json::optionalValue(object, "lastPosition"))
        lastPosition = ReadingPosition::fromJson(*position);
    // Each list that optionalObjectArray gives no value for reads as empty, and a missing fontSize
    // reads as defaultFontSize.
    return ProfileData(listOrEmpty<Bookmark>(object, "bookmarks"), listOrEmpty<Underline>(object, "underlines"),
                       listOrEmpty<VerseMemo>(object, "memos"), listOrEmpty<Note>(object, "notes"),
                       listOrEmpty<DeletionRecord>(object, "deletedItems"),
                       listOrEmpty<ReadingMark>(object, "readingMarks"), std::move(lastPosition),
                       json::optionalDouble(object, "fontSize", defaultFontSize));
}

}  // namespace velorin
