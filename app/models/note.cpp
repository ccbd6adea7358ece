#include "models/note.h"

#include <QUuid>
#include <algorithm>
#include <cmath>
#include <limits>

namespace velorin {

namespace {

// Span positions beyond int are clamped; the span rules clamp them to the text anyway.
int saturatedInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// Four decimals, halves away from zero.
double roundInk(double value) { return std::round(value * 10000.0) / 10000.0; }

double pointNumber(const Json& value) {
    if (!value.is_number()) throw RecordFormatError("an ink point holds a value that is not a number");
    return value.get<double>();
}

}  // namespace

QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// NoteSpan

Json NoteSpan::toJson() const {
    Json out = Json::object();
    out["start"] = _start;
    out["end"] = _end;
    out["underline"] = _underline;
    if (_colorValue) out["colorValue"] = *_colorValue;
    if (_fontSize && std::isfinite(*_fontSize)) out["fontSize"] = *_fontSize;
    return out;
}

NoteSpan NoteSpan::fromJson(const Json& source) {
    const Json& object = json::requireObject(source, "spans");
    return NoteSpan(saturatedInt(json::optionalInt64(object, "start", 0)),
                    saturatedInt(json::optionalInt64(object, "end", 0)), json::optionalBool(object, "underline", false),
                    json::optionalInt64(object, "colorValue"), json::optionalDouble(object, "fontSize"));
}

// InkStroke

Json InkStroke::toJson() const {
    Json points = Json::array();
    for (const InkPoint& point : _points) {
        const double x = roundInk(point.x);
        const double y = roundInk(point.y);
        const double pressure = roundInk(point.pressure);
        // JSON has no form for NaN or infinity; such a point cannot be drawn anyway.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(pressure)) continue;
        points.push_back(Json::array({x, y, pressure}));
    }
    Json out = Json::object();
    out["colorValue"] = _colorValue;
    out["width"] = json::number(_width, 2.5);
    out["pointer"] = json::utf8(_pointer);
    out["points"] = std::move(points);
    return out;
}

InkStroke InkStroke::fromJson(const Json& source) {
    const Json& object = json::requireObject(source, "strokes");
    QList<InkPoint> points;
    const auto it = object.find("points");
    if (it != object.end() && !it->is_null()) {
        if (!it->is_array()) throw RecordFormatError("\"points\" is not an array");
        points.reserve(static_cast<qsizetype>(it->size()));
        for (const Json& point : *it) {
            if (!point.is_array() || point.size() < 2)
                throw RecordFormatError("an ink point is not an array of numbers");
            points.append(InkPoint{pointNumber(point[0]), pointNumber(point[1]),
                                   point.size() >= 3 ? pointNumber(point[2]) : 0.5});
        }
    }
    return InkStroke(std::move(points), json::optionalInt64(object, "colorValue", kDefaultInkColor),
                     json::optionalDouble(object, "width", 2.5),
                     json::optionalString(object, "pointer", QStringLiteral("finger")));
}

// Handwriting

bool Handwriting::isEmpty() const {
    return std::all_of(_strokes.begin(), _strokes.end(), [](const InkStroke& s) { return s.points().isEmpty(); });
}

Json Handwriting::toJson() const {
    Json out = Json::object();
    out["strokes"] = json::array(_strokes);
    if (!isLegacyPad()) out["space"] = "page";
    return out;
}

Handwriting Handwriting::fromJson(const Json& source) {
    const Json& object = json::requireObject(source, "ink");
    auto strokes = json::optionalObjectArray<InkStroke>(object, "strokes", &InkStroke::fromJson);
    const auto space = json::optionalString(object, "space");
    return Handwriting(strokes.value_or(QList<InkStroke>{}),
                       space == QString(pageSpace) ? QString(pageSpace) : QString(padSpace));
}

// NotePhoto

NotePhoto NotePhoto::copyWith(const Changes& changes) const {
    return NotePhoto(_id, changes.x.value_or(_x), changes.y.value_or(_y), changes.width.value_or(_width),
                     changes.height.value_or(_height), _dataBase64);
}

Json NotePhoto::toJson() const {
    Json out = Json::object();
    out["id"] = json::utf8(_id);
    out["x"] = json::number(_x, 0.08);
    out["y"] = json::number(_y, 0.2);
    out["width"] = json::number(_width, 0.7);
    out["height"] = json::number(_height, 0.5);
    out["dataBase64"] = json::utf8(_dataBase64);
    return out;
}

NotePhoto NotePhoto::fromJson(const Json& source) {
    const Json& object = json::requireObject(source, "photos");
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
    const DateTime now = (options.createdAt && options.updatedAt) ? DateTime() : DateTime::now();
    _createdAt = options.createdAt.value_or(now);
    _updatedAt = options.updatedAt.value_or(now);
}

Note Note::copyWith(QString title, QString content, QList<NoteSpan> spans, Change<Handwriting> ink,
                    std::optional<QList<VerseReference>> linkedVerses,
                    std::optional<QList<NotePhoto>> photos) const {
    return Note(std::move(title), std::move(content),
                Options{.id = _id,
                        .linkedVerses = linkedVerses ? std::move(linkedVerses) : _linkedVerses,
                        .spans = std::move(spans),
                        .ink = ink.applyTo(_ink),
                        .photos = photos ? std::move(*photos) : _photos,
                        .createdAt = _createdAt,
                        .updatedAt = DateTime::now()});
}

Json Note::toJson() const {
    Json out = Json::object();
    out["id"] = json::utf8(_id);
    out["title"] = json::utf8(_title);
    out["content"] = json::utf8(_content);
    out["linkedVerses"] = _linkedVerses ? json::array(*_linkedVerses) : Json(nullptr);
    out["spans"] = json::array(_spans);
    if (_ink) out["ink"] = _ink->toJson();
    if (!_photos.isEmpty()) out["photos"] = json::array(_photos);
    out["createdAt"] = json::date(_createdAt);
    out["updatedAt"] = json::date(_updatedAt);
    return out;
}

Note Note::fromJson(const Json& source) {
    const Json& object = json::requireObject(source, "notes");
    std::optional<Handwriting> ink;
    const auto inkIt = object.find("ink");
    if (inkIt != object.end() && !inkIt->is_null()) ink = Handwriting::fromJson(*inkIt);
    return Note(
        json::requireString(object, "title"), json::requireString(object, "content"),
        Options{.id = json::requireString(object, "id"),
                .linkedVerses = json::optionalObjectArray<VerseReference>(object, "linkedVerses", &VerseReference::fromJson),
                .spans = json::optionalObjectArray<NoteSpan>(object, "spans", &NoteSpan::fromJson).value_or(QList<NoteSpan>{}),
                .ink = std::move(ink),
                .photos = json::optionalObjectArray<NotePhoto>(object, "photos", &NotePhoto::fromJson)
                              .value_or(QList<NotePhoto>{}),
                .createdAt = json::requireDate(object, "createdAt"),
                .updatedAt = json::requireDate(object, "updatedAt")});
}

}  // namespace velorin
