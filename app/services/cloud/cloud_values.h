#pragma once
// The document store's typed field values ({"stringValue": ...}, {"integerValue": "3"} ...) as
// nlohmann ordered_json, and their reading back into plain JSON. Cloud documents are outside
// input: every reader checks the value's type and throws CloudFormatError when it is wrong.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "models/date_time.h"
#include "models/json_fields.h"

namespace velorin::cloud {

// A "fields" map of a document: field name to typed value.
using Fields = Json;

// A cloud document or value that does not have the shape its reader needs.
class CloudFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

Json stringValue(const QString& text);
Json integerValue(std::int64_t value);
// Written as a double even when whole, so that readers that tell 1 from 1.0 see a double.
Json doubleValue(double value);
Json booleanValue(bool value);
Json nullValue();
Json optionalStringValue(const std::optional<QString>& text);
// RFC 3339 in UTC with microseconds.
Json timestampValue(const DateTime& time);
Json arrayValue(Json values = Json::array());
Json mapValue(Fields fields = Fields::object());

// A document's fields as a write sends them: the JSON text of the typed "fields" map and the
// names of its fields in order.
struct EncodedFields {
    QByteArray json;
    QStringList names;
    // The fields' size as the store counts it against its document limit: each name and
    // string its UTF-8 bytes + 1, numbers and times 8, booleans and null 1, maps and arrays
    // the sum of what they hold. Far less than the JSON text for handwriting.
    qsizetype storedBytes = 0;
};

// The size the store counts for a document: its path's segments (UTF-8 + 1 each), 16, the
// fields' stored bytes and 32.
qsizetype storedDocumentBytes(const QString& path, qsizetype fieldBytes);

// Writes a document's fields in the typed form straight as JSON text, byte for byte the dump() of
// what the builders above make, without building the values first: a push encodes thousands.
//     FieldsWriter w;
//     w.field("title"); w.string(title);
//     w.field("ink"); w.beginMap(); w.field("strokes"); w.beginArray(); ... w.endArray(); w.endMap();
//     EncodedFields encoded = w.finish();
class FieldsWriter {
public:
    FieldsWriter();

    // The name of the next value in the document's fields, or in the map being written.
    void field(std::string_view name);

    void string(const QString& text);
    void string(std::string_view utf8);
    void integer(std::int64_t value);
    // A double even when whole; a non-finite value is written as 0.0, as doubleValue does.
    void number(double value);
    void boolean(bool value);
    void null();
    void optionalString(const std::optional<QString>& text);
    void timestamp(const DateTime& time);
    void beginMap();
    void endMap();
    void beginArray();
    void endArray();

    // Closes the fields map; the writer is spent.
    EncodedFields finish();

private:
    void _beginTyped(std::string_view kind);

    JsonWriter _out;
    qsizetype _stored = 0;
    int _depth = 0;
    std::vector<std::string> _names;
};

// What a typed value holds.
enum class ValueKind { absent, null, string, integer, floating, boolean, timestamp, map, array, other };

// The field of a document's fields; absent when the fields hold no such key.
class FieldValue {
public:
    FieldValue() = default;
    explicit FieldValue(const Json* typed) : _typed(typed) {}
    static FieldValue of(const Fields& fields, const char* name);

    ValueKind kind() const;
    bool isAbsentOrNull() const {
        const ValueKind k = kind();
        return k == ValueKind::absent || k == ValueKind::null;
    }

    // Each throws CloudFormatError unless the value has that kind.
    QString string() const;
    std::int64_t integer() const;
    double number() const;  // a double or an integer
    bool boolean() const;
    // The timestamp's instant, or nothing when its text is no RFC 3339 time.
    std::optional<DateTime> timestamp() const;
    const Fields& map() const;  // the map's fields (an empty object when it has none)
    QList<FieldValue> array() const;

    const Json* typed() const { return _typed; }

private:
    const Json* _typed = nullptr;
};

// The plain JSON of a typed value: integers as JSON integers, doubles as JSON floats, timestamps as
// their text, maps as objects. Throws CloudFormatError on a value of an unknown shape, or one that
// nests maps and arrays deeper than the store allows (20).
Json plainValue(const Json& typed);
Json plainFields(const Fields& fields);

// Whether the text may be one segment of a document path: not empty, at most 1500 bytes, no "/",
// not "." or "..", not of the reserved form "__...__".
bool isValidDocumentId(const QString& id);

}  // namespace velorin::cloud
