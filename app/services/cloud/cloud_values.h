#pragma once
// The document store's typed field values ({"stringValue": ...}, {"integerValue": "3"} ...) as
// nlohmann ordered_json, and their reading back into plain JSON. Cloud documents are outside
// input: every reader checks the value's type and throws CloudFormatError when it is wrong.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>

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
