#pragma once
// A note: typed text with styled ranges, handwriting ink and placed photos, and the verses it
// belongs to. Text positions count UTF-16 code units of the content, as QString does.
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

#include "models/change.h"
#include "models/date_time.h"
#include "models/json_fields.h"
#include "models/verse_reference.h"

namespace velorin {

// ARGB colours live in 64 bits so that 0xFF2C2C2C stays positive.
using ColorValue = std::int64_t;

inline constexpr ColorValue kDefaultInkColor = 0xFF2C2C2C;

// Styles the content from `start` (inclusive) to `end` (exclusive).
class NoteSpan {
public:
    NoteSpan() = default;
    NoteSpan(int start, int end, bool underline = false, std::optional<ColorValue> colorValue = std::nullopt,
             std::optional<double> fontSize = std::nullopt)
        : _start(start), _end(end), _underline(underline), _colorValue(colorValue), _fontSize(fontSize) {}

    int start() const { return _start; }
    int end() const { return _end; }
    bool underline() const { return _underline; }
    const std::optional<ColorValue>& colorValue() const { return _colorValue; }
    const std::optional<double>& fontSize() const { return _fontSize; }

    // A span without underline, colour or size has no effect.
    bool hasStyle() const { return _underline || _colorValue || _fontSize; }
    bool hasSameStyle(const NoteSpan& other) const {
        return _underline == other._underline && _colorValue == other._colorValue && _fontSize == other._fontSize;
    }
    // The same style over another range.
    NoteSpan withRange(int start, int end) const { return NoteSpan(start, end, _underline, _colorValue, _fontSize); }

    bool operator==(const NoteSpan&) const = default;

    void writeJson(JsonWriter& writer) const;
    Json toJson() const { return toJsonDocument(*this); }
    static NoteSpan fromJson(JsonView json);
    static NoteSpan fromJson(const Json& json) { return fromJsonDocument<NoteSpan>(json); }

private:
    int _start = 0;
    int _end = 0;
    bool _underline = false;
    std::optional<ColorValue> _colorValue;
    std::optional<double> _fontSize;
};

// The style that newly typed text receives; kept in memory only.
struct NoteStyle {
    bool underline = false;
    std::optional<ColorValue> colorValue{};

    bool operator==(const NoteStyle&) const = default;
};

struct InkPoint {
    double x = 0;
    double y = 0;
    double pressure = 0.5;

    bool operator==(const InkPoint&) const = default;
};

class InkStroke {
public:
    InkStroke() = default;
    explicit InkStroke(QList<InkPoint> points, ColorValue colorValue = kDefaultInkColor, double width = 2.5,
                       QString pointer = QStringLiteral("finger"))
        : _points(std::move(points)), _colorValue(colorValue), _width(width), _pointer(std::move(pointer)) {}

    const QList<InkPoint>& points() const { return _points; }
    ColorValue colorValue() const { return _colorValue; }
    double width() const { return _width; }
    // "stylus" or "finger".
    const QString& pointer() const { return _pointer; }

    bool operator==(const InkStroke&) const = default;

    void writeJson(JsonWriter& writer) const;
    Json toJson() const { return toJsonDocument(*this); }
    static InkStroke fromJson(JsonView json);
    static InkStroke fromJson(const Json& json) { return fromJsonDocument<InkStroke>(json); }

private:
    QList<InkPoint> _points;
    ColorValue _colorValue = kDefaultInkColor;
    double _width = 2.5;
    QString _pointer = QStringLiteral("finger");
};

// The handwriting of a note page. In page space x and y are in page widths; in the older pad
// space y is in units of 220 logical pixels.
class Handwriting {
public:
    static constexpr QLatin1String pageSpace{"page"};
    static constexpr QLatin1String padSpace{"pad"};

    Handwriting() = default;
    explicit Handwriting(QList<InkStroke> strokes, QString space = QString(pageSpace))
        : _strokes(std::move(strokes)), _space(std::move(space)) {}

    const QList<InkStroke>& strokes() const { return _strokes; }
    const QString& space() const { return _space; }

    bool isLegacyPad() const { return _space != pageSpace; }
    // No strokes, or no stroke with a point.
    bool isEmpty() const;

    bool operator==(const Handwriting&) const = default;

    void writeJson(JsonWriter& writer) const;
    Json toJson() const { return toJsonDocument(*this); }
    static Handwriting fromJson(JsonView json);
    static Handwriting fromJson(const Json& json) { return fromJsonDocument<Handwriting>(json); }

private:
    QList<InkStroke> _strokes;
    QString _space = QString(pageSpace);
};

// A photo placed on the page; position and size in page widths.
class NotePhoto {
public:
    NotePhoto() = default;
    NotePhoto(QString id, double x, double y, double width, double height, QString dataBase64)
        : _id(std::move(id)), _x(x), _y(y), _width(width), _height(height), _dataBase64(std::move(dataBase64)) {}

    const QString& id() const { return _id; }
    double x() const { return _x; }
    double y() const { return _y; }
    double width() const { return _width; }
    double height() const { return _height; }
    // The image file's bytes in standard Base64 with padding.
    const QString& dataBase64() const { return _dataBase64; }

    struct Changes {
        std::optional<double> x{};
        std::optional<double> y{};
        std::optional<double> width{};
        std::optional<double> height{};
    };
    NotePhoto copyWith(const Changes& changes) const;

    bool operator==(const NotePhoto&) const = default;

    void writeJson(JsonWriter& writer) const;
    Json toJson() const { return toJsonDocument(*this); }
    static NotePhoto fromJson(JsonView json);
    static NotePhoto fromJson(const Json& json) { return fromJsonDocument<NotePhoto>(json); }

private:
    QString _id;
    double _x = 0.08;
    double _y = 0.2;
    double _width = 0.7;
    double _height = 0.5;
    QString _dataBase64;
};

class Note {
public:
    struct Options {
        std::optional<QString> id{};                       // a new UUID when absent
        std::optional<QList<VerseReference>> linkedVerses{};  // absent differs from empty
        QList<NoteSpan> spans{};
        std::optional<Handwriting> ink{};
        QList<NotePhoto> photos{};
        std::optional<DateTime> createdAt{};  // now when absent
        std::optional<DateTime> updatedAt{};  // now when absent
    };

    Note(QString title, QString content) : Note(std::move(title), std::move(content), Options()) {}
    Note(QString title, QString content, Options options);

    const QString& id() const { return _id; }
    const QString& title() const { return _title; }
    // Lines separated by "\n".
    const QString& content() const { return _content; }
    const std::optional<QList<VerseReference>>& linkedVerses() const { return _linkedVerses; }
    const QList<NoteSpan>& spans() const { return _spans; }
    const std::optional<Handwriting>& ink() const { return _ink; }
    const QList<NotePhoto>& photos() const { return _photos; }
    const DateTime& createdAt() const { return _createdAt; }
    const DateTime& updatedAt() const { return _updatedAt; }

    bool hasHandwriting() const { return _ink && !_ink->isEmpty(); }

    // Keeps id and creation time and sets the update time to now. `ink` not given keeps the
    // old ink, std::nullopt removes it; linked verses and photos not given keep theirs.
    Note copyWith(QString title, QString content, QList<NoteSpan> spans, Change<Handwriting> ink = {},
                  std::optional<QList<VerseReference>> linkedVerses = std::nullopt,
                  std::optional<QList<NotePhoto>> photos = std::nullopt) const;

    bool operator==(const Note&) const = default;

    void writeJson(JsonWriter& writer) const;
    Json toJson() const { return toJsonDocument(*this); }
    static Note fromJson(JsonView json);
    static Note fromJson(const Json& json) { return fromJsonDocument<Note>(json); }

private:
    QString _id;
    QString _title;
    QString _content;
    std::optional<QList<VerseReference>> _linkedVerses;
    QList<NoteSpan> _spans;
    std::optional<Handwriting> _ink;
    QList<NotePhoto> _photos;
    DateTime _createdAt;
    DateTime _updatedAt;
};

// A new random version 4 UUID, 36 lower-case characters with hyphens.
QString newUuid();

}  // namespace velorin
