#include "models/profile_records.h"

#include <array>

namespace velorin {

namespace {

Json optionalText(const std::optional<QString>& value) {
    return value ? Json(json::utf8(*value)) : Json(nullptr);
}

template <typename T>
QList<T> listOrEmpty(const Json& object, const char* key) {
    return json::optionalObjectArray<T>(object, key, &T::fromJson).value_or(QList<T>{});
}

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

Json Bookmark::toJson() const {
    Json out = Json::object();
    out["id"] = json::utf8(_id);
    out["reference"] = _reference.toJson();
    out["createdAt"] = json::date(_createdAt);
    out["note"] = optionalText(_note);
    return out;
}

Bookmark Bookmark::fromJson(const Json& source) {
    const Json& object = json::requireObject(source, "bookmarks");
    return Bookmark(VerseReference::fromJson(json::requireValue(object, "reference")),
                    json::optionalString(object, "note"), json::requireString(object, "id"),
                    json::requireDate(object, "createdAt"));
}

// HighlightColor

QString highlightColorName(HighlightColor color) { return colorNames()[static_cast<std::size_t>(color)]; }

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

Json Underline::toJson() const {
    Json out = Json::object();
    out["id"] = json::utf8(_id);
    out["reference"] = _reference.toJson();
    out["color"] = json::utf8(highlightColorName(_color));
    out["createdAt"] = json::date(_createdAt);
    return out;
}

Underline Underline::fromJson(const Json& source) {
    const Json& object = json::requireObject(source, "underlines");
    return Underline(VerseReference::fromJson(json::requireValue(object, "reference")),
                     highlightColorFromName(json::requireString(object, "color")), json::requireString(object, "id"),
                     json::requireDate(object, "createdAt"));
}

// VerseMemo

Json VerseMemo::toJson() const {
    Json out = Json::object();
    out["id"] = json::utf8(_id);
    out["reference"] = _reference.toJson();
    out["content"] = json::utf8(_content);
    out["createdAt"] = json::date(_createdAt);
    out["updatedAt"] = json::date(_updatedAt);
    return out;
}

VerseMemo VerseMemo::fromJson(const Json& source) {
    const Json& object = json::requireObject(source, "memos");
    return VerseMemo(json::requireString(object, "id"),
                     VerseReference::fromJson(json::requireValue(object, "reference")),
                     json::requireString(object, "content"), json::requireDate(object, "createdAt"),
                     json::requireDate(object, "updatedAt"));
}

// ReadingMark

QString readingMarkId(const QString& bookId, int chapter) {
    return bookId + QLatin1Char(':') + QString::number(chapter);
}

QString ReadingMark::id() const { return readingMarkId(_bookId, _chapter); }

Json ReadingMark::toJson() const {
    Json out = Json::object();
    out["bookId"] = json::utf8(_bookId);
    out["chapter"] = _chapter;
    out["read"] = _read;
    out["updatedAt"] = json::date(_updatedAt);
    return out;
}

ReadingMark ReadingMark::fromJson(const Json& source) {
    const Json& object = json::requireObject(source, "readingMarks");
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

Json ReadingPosition::toJson() const {
    Json out = Json::object();
    out["bookId"] = json::utf8(_bookId);
    out["chapter"] = _chapter;
    out["verse"] = optionalText(_verse);
    out["scrollOffset"] = json::number(_scrollOffset, 0);
    out["timestamp"] = json::date(_timestamp);
    return out;
}

ReadingPosition ReadingPosition::fromJson(const Json& source) {
    const Json& object = json::requireObject(source, "lastPosition");
    return ReadingPosition(json::requireString(object, "bookId"), json::requireInt(object, "chapter"),
                           json::optionalString(object, "verse"), json::optionalDouble(object, "scrollOffset", 0),
                           json::requireDate(object, "timestamp"));
}

// DeletionRecord

Json DeletionRecord::toJson() const {
    Json out = Json::object();
    out["collection"] = json::utf8(_collection);
    out["itemId"] = json::utf8(_itemId);
    out["deletedAt"] = json::date(_deletedAt);
    return out;
}

DeletionRecord DeletionRecord::fromJson(const Json& source) {
    const Json& object = json::requireObject(source, "deletedItems");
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
    const DateTime now = DateTime::now();
    _createdAt = options.createdAt.value_or(now);
    _lastUsedAt = options.lastUsedAt.value_or(now);
}

UserProfile UserProfile::copyWith(const Changes& changes) const {
    return UserProfile(changes.name.value_or(_name), _avatarColor,
                       Options{.id = _id,
                               .createdAt = _createdAt,
                               .lastUsedAt = changes.lastUsedAt.value_or(_lastUsedAt),
                               .linkedAccountId = changes.linkedAccountId ? changes.linkedAccountId : _linkedAccountId,
                               .linkedAccountEmail =
                                   changes.linkedAccountEmail ? changes.linkedAccountEmail : _linkedAccountEmail,
                               .linkedAt = changes.linkedAt ? changes.linkedAt : _linkedAt});
}

Json UserProfile::toJson() const {
    Json out = Json::object();
    out["id"] = json::utf8(_id);
    out["name"] = json::utf8(_name);
    out["avatarColor"] = optionalText(_avatarColor);
    out["createdAt"] = json::date(_createdAt);
    out["lastUsedAt"] = json::date(_lastUsedAt);
    out["linkedAccountId"] = optionalText(_linkedAccountId);
    out["linkedAccountEmail"] = optionalText(_linkedAccountEmail);
    out["linkedAt"] = _linkedAt ? json::date(*_linkedAt) : Json(nullptr);
    return out;
}

UserProfile UserProfile::fromJson(const Json& source) {
    const Json& object = json::requireObject(source, "user_profiles");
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

ProfileData ProfileData::copyWith(Changes changes) const {
    return ProfileData(changes.bookmarks ? std::move(*changes.bookmarks) : _bookmarks,
                       changes.underlines ? std::move(*changes.underlines) : _underlines, _memos,
                       changes.notes ? std::move(*changes.notes) : _notes,
                       changes.deletedItems ? std::move(*changes.deletedItems) : _deletedItems,
                       changes.readingMarks ? std::move(*changes.readingMarks) : _readingMarks,
                       changes.lastPosition ? std::move(changes.lastPosition) : _lastPosition,
                       changes.fontSize.value_or(_fontSize));
}

Json ProfileData::toJson() const {
    Json out = Json::object();
    out["bookmarks"] = json::array(_bookmarks);
    out["underlines"] = json::array(_underlines);
    out["memos"] = json::array(_memos);
    out["notes"] = json::array(_notes);
    out["deletedItems"] = json::array(_deletedItems);
    out["readingMarks"] = json::array(_readingMarks);
    out["lastPosition"] = _lastPosition ? _lastPosition->toJson() : Json(nullptr);
    out["fontSize"] = json::number(_fontSize, defaultFontSize);
    return out;
}

ProfileData ProfileData::fromJson(const Json& source) {
    const Json& object = json::requireObject(source, "profile data");
    std::optional<ReadingPosition> lastPosition;
    const auto it = object.find("lastPosition");
    if (it != object.end() && !it->is_null()) lastPosition = ReadingPosition::fromJson(*it);
    return ProfileData(listOrEmpty<Bookmark>(object, "bookmarks"), listOrEmpty<Underline>(object, "underlines"),
                       listOrEmpty<VerseMemo>(object, "memos"), listOrEmpty<Note>(object, "notes"),
                       listOrEmpty<DeletionRecord>(object, "deletedItems"),
                       listOrEmpty<ReadingMark>(object, "readingMarks"), std::move(lastPosition),
                       json::optionalDouble(object, "fontSize", defaultFontSize));
}

}  // namespace velorin
