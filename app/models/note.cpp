/*
 * Converts notes and their parts (text spans, ink strokes grouped as handwriting, placed photos)
 * to and from stored JSON. Each type's writeJson emits its object through JsonWriter, and its
 * fromJson reads the object back from a JsonView through the json:: helpers: optional fields that
 * are missing or null take defaults, and fields of the wrong type throw RecordFormatError. The
 * name passed to requireObject is the list the element came from and appears in error text. Nested
 * lists are read through listOrEmpty or optionalObjectArray. The copyWith methods build a new
 * value from an existing one; Note's version keeps the id and createdAt and stamps a fresh
 * updatedAt.
 */
#include "models/note.h"

#include <QUuid>
#include <algorithm>
#include <cmath>
#include <limits>

namespace velorin {

namespace {

// Span positions beyond int are clamped; the span rules clamp them to the text anyway.
int saturatedInt(std::int64_t value) {
    // For example, 3000000000 becomes 2147483647 and -3000000000 becomes -2147483648.
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// Four decimals, halves away from zero. Adding 0.0 turns a rounded -0.0 into 0.0, which is
// what the stored form holds for a point on the edge.
double roundInk(double value) { return std::round(value * 10000.0) / 10000.0 + 0.0; }

double pointNumber(JsonView value) {
    // Integer and floating tokens both pass, so [1, 2] and [1.0, 2.0] read the same.
    if (!value.isNumber()) throw RecordFormatError("an ink point holds a value that is not a number");
    return value.number();
}

template <typename T>
QList<T> listOrEmpty(JsonView object, const char* key) {
    // A missing or null list gives an empty one; a value that is not an array still throws.
    return json::optionalObjectArray<T>(object, key, [](JsonView item) { return T::fromJson(item); })
        .value_or(QList<T>{});
}

}  // namespace

// The text is the UUID without surrounding braces.
QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// NoteSpan

void NoteSpan::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.key("start");
    w.integer(_start);
    w.key("end");
    w.integer(_end);
    w.key("underline");
    w.boolean(_underline);
    // Absent values are left out entirely, so reading gives nothing back for them. A non-finite
    // font size is dropped the same way.
    if (_colorValue) {
        w.key("colorValue");
        w.integer(*_colorValue);
    }
    if (_fontSize && std::isfinite(*_fontSize)) {
        w.key("fontSize");
        w.number(*_fontSize, 0);
    }
    w.endObject();
}

NoteSpan NoteSpan::fromJson(JsonView source) {
    // Missing start or end read as 0 and a missing underline as false. colorValue and fontSize
    // stay empty when they are missing or null.
    const JsonView object = json::requireObject(source, "spans");
    return NoteSpan(saturatedInt(json::optionalInt64(object, "start", 0)),
                    saturatedInt(json::optionalInt64(object, "end", 0)), json::optionalBool(object, "underline", false),
                    json::optionalInt64(object, "colorValue"), json::optionalDouble(object, "fontSize"));
}

// InkStroke

void InkStroke::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.key("colorValue");
    w.integer(_colorValue);
    w.key("width");
    // The fallback matches the width that fromJson assumes when the key is missing.
    w.number(_width, 2.5);
    w.key("pointer");
    w.string(_pointer);
    w.key("points");
    w.beginArray();
    for (const InkPoint& point : _points) {
        // Rounding comes before the finiteness test, so a huge coordinate such as 1e305 becomes
        // infinite when scaled by 10000 and its point is dropped.
        const double x = roundInk(point.x);
        const double y = roundInk(point.y);
        const double pressure = roundInk(point.pressure);
        // JSON has no form for NaN or infinity; such a point cannot be drawn anyway.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(pressure)) continue;
        w.beginArray();
        w.number(x, 0);
        w.number(y, 0);
        w.number(pressure, 0);
        w.endArray();
    }
    w.endArray();
    w.endObject();
}

InkStroke InkStroke::fromJson(JsonView source) {
    const JsonView object = json::requireObject(source, "strokes");
    QList<InkPoint> points;
    if (const auto list = json::optionalValue(object, "points")) {
        if (!list->isArray()) throw RecordFormatError("\"points\" is not an array");
        for (JsonView point : list->elements()) {
            if (!point.isArray()) throw RecordFormatError("an ink point is not an array of numbers");
            // [x, y] or [x, y, pressure]; further elements are ignored.
            double values[3] = {0, 0, 0.5};
            int count = 0;
            for (JsonView value : point.elements()) {
                if (count < 3) values[count] = pointNumber(value);
                ++count;
            }
            // An empty point [] or a lone [x] fails the whole stroke.
            if (count < 2) throw RecordFormatError("an ink point is not an array of numbers");
            points.append(InkPoint{values[0], values[1], values[2]});
        }
    }
    return InkStroke(std::move(points), json::optionalInt64(object, "colorValue", kDefaultInkColor),
                     json::optionalDouble(object, "width", 2.5),
                     json::optionalString(object, "pointer", QStringLiteral("finger")));
}

// Handwriting

bool Handwriting::isEmpty() const {
    // Also true when there are no strokes at all.
    return std::all_of(_strokes.begin(), _strokes.end(), [](const InkStroke& s) { return s.points().isEmpty(); });
}

void Handwriting::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.key("strokes");
    w.array(_strokes);
    // When the key is left out, fromJson reads the space back as padSpace.
    if (!isLegacyPad()) {
        w.key("space");
        w.string(std::string_view("page"));
    }
    w.endObject();
}

Handwriting Handwriting::fromJson(JsonView source) {
    const JsonView object = json::requireObject(source, "ink");
    QList<InkStroke> strokes = listOrEmpty<InkStroke>(object, "strokes");
    const auto space = json::optionalString(object, "space");
    // Any value other than pageSpace, including a missing or null key, reads as padSpace. A
    // non-string value has already thrown in optionalString.
    return Handwriting(std::move(strokes),
                       space == QString(pageSpace) ? QString(pageSpace) : QString(padSpace));
}

// NotePhoto

NotePhoto NotePhoto::copyWith(const Changes& changes) const {
    // Only the position and size can change; the id and image data are carried over.
    return NotePhoto(_id, changes.x.value_or(_x), changes.y.value_or(_y), changes.width.value_or(_width),
                     changes.height.value_or(_height), _dataBase64);
}

void NotePhoto::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.key("id");
    w.string(_id);
    w.key("x");
    // Each fallback equals the default that fromJson uses for a missing key.
    w.number(_x, 0.08);
    w.key("y");
    w.number(_y, 0.2);
    w.key("width");
    w.number(_width, 0.7);
    w.key("height");
    w.number(_height, 0.5);
    w.key("dataBase64");
    w.string(_dataBase64);
    w.endObject();
}

NotePhoto NotePhoto::fromJson(JsonView source) {
    const JsonView object = json::requireObject(source, "photos");
    // A missing, null or empty id all lead to a generated one.
    QString id = json::optionalString(object, "id", QString());
    // Photos are told apart by id; two read without one must not become one photo.
    if (id.isEmpty()) id = QString::number(uniqueMicrosecondsNow());
    return NotePhoto(std::move(id), json::optionalDouble(object, "x", 0.08), json::optionalDouble(object, "y", 0.2),
                     json::optionalDouble(object, "width", 0.7), json::optionalDouble(object, "height", 0.5),
                     json::optionalString(object, "dataBase64", QString()));
}

// Note

Note::Note(QString title, QString content, Options options)
    : _id(options.id ? std::move(*options.id) : newUuid()),
      _title(std::move(title)),
      _content(std::move(content)),
      _linkedVerses(std::move(options.linkedVerses)),
      _spans(std::move(options.spans)),
      _ink(std::move(options.ink)),
      _photos(std::move(options.photos)) {
    // Both missing timestamps come from one reading of the clock, so a new note's createdAt equals
    // its updatedAt. The clock is not read when both timestamps are given.
    const DateTime now = (options.createdAt && options.updatedAt) ? DateTime() : DateTime::now();
    _createdAt = options.createdAt.value_or(now);
    _updatedAt = options.updatedAt.value_or(now);
}

Note Note::copyWith(QString title, QString content, QList<NoteSpan> spans, Change<Handwriting> ink,
                    std::optional<QList<VerseReference>> linkedVerses,
                    std::optional<QList<NotePhoto>> photos) const {
    // Title, content and spans are always replaced. Linked verses and photos are replaced only
    // when given, so passing nothing keeps the current ones and cannot clear them.
    return Note(std::move(title), std::move(content),
                Options{.id = _id,
                        .linkedVerses = linkedVerses ? std::move(linkedVerses) : _linkedVerses,
                        .spans = std::move(spans),
                        .ink = ink.applyTo(_ink),
                        .photos = photos ? std::move(*photos) : _photos,
                        .createdAt = _createdAt,
                        .updatedAt = DateTime::now()});
}

void Note::writeJson(JsonWriter& w) const {
    w.beginObject();
    w.key("id");
    w.string(_id);
    w.key("title");
    w.string(_title);
    w.key("content");
    w.string(_content);
    w.key("linkedVerses");
    // Null and an empty array stay distinct: optionalObjectArray reads null back as nothing, so
    // the difference survives a round trip.
    if (_linkedVerses) {
        w.array(*_linkedVerses);
    } else {
        w.null();
    }
    w.key("spans");
    w.array(_spans);
    // Missing ink is left out, and so is an empty photo list, which listOrEmpty reads back as
    // empty.
    if (_ink) {
        w.key("ink");
        _ink->writeJson(w);
    }
    if (!_photos.isEmpty()) {
        w.key("photos");
        w.array(_photos);
    }
    w.key("createdAt");
    w.date(_createdAt);
    w.key("updatedAt");
    w.date(_updatedAt);
    w.endObject();
}

Note Note::fromJson(JsonView source) {
    const JsonView object = json::requireObject(source, "notes");
    std::optional<Handwriting> ink;
    // A null ink counts as no ink, while any value that is not an object throws in requireObject.
    if (const auto value = json::optionalValue(object, "ink")) ink = Handwriting::fromJson(*value);
    // A missing or ill-typed id, title, content or either date fails the whole note, so no partial
    // note is built.
    return Note(
        json::requireString(object, "title"), json::requireString(object, "content"),
        Options{.id = json::requireString(object, "id"),
                .linkedVerses = json::optionalObjectArray<VerseReference>(
                    object, "linkedVerses", [](JsonView item) { return VerseReference::fromJson(item); }),
                .spans = listOrEmpty<NoteSpan>(object, "spans"),
                .ink = std::move(ink),
                .photos = listOrEmpty<NotePhoto>(object, "photos"),
                .createdAt = json::requireDate(object, "createdAt"),
                .updatedAt = json::requireDate(object, "updatedAt")});
}

}  // namespace velorin
