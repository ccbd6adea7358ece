#pragma once
// Reading and writing the fields of stored JSON records. Stored JSON keeps its key order and
// tells 3 from 3.0, so it goes through nlohmann's ordered_json, never QJsonDocument.
//
// "Required" fields fail on a missing key, a null or another JSON type; "optional" ones read a
// fallback for a missing key or a null and still fail on another type.
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "models/date_time.h"

namespace velorin {

using Json = nlohmann::ordered_json;

// A stored record that cannot be read. Nothing half-read is kept.
class RecordFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json {

inline std::string utf8(const QString& text) { return text.toStdString(); }
inline QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Fails unless the value is a JSON object.
const Json& requireObject(const Json& value, const char* what);

// The value under the key; fails when it is missing or null.
const Json& requireValue(const Json& object, const char* key);

QString requireString(const Json& object, const char* key);
std::optional<QString> optionalString(const Json& object, const char* key);
QString optionalString(const Json& object, const char* key, const QString& fallback);

// JSON integers only (3, not 3.0 and not "3"); values outside the type's range fail.
int requireInt(const Json& object, const char* key);
std::int64_t optionalInt64(const Json& object, const char* key, std::int64_t fallback);
std::optional<std::int64_t> optionalInt64(const Json& object, const char* key);

// Any JSON number.
double optionalDouble(const Json& object, const char* key, double fallback);
std::optional<double> optionalDouble(const Json& object, const char* key);

bool optionalBool(const Json& object, const char* key, bool fallback);

DateTime requireDate(const Json& object, const char* key);
std::optional<DateTime> optionalDate(const Json& object, const char* key);
Json date(const DateTime& time);

// A number as stored: a non-finite value is never written (JSON has no form for it).
Json number(double value, double fallbackWhenNotFinite);

// An array of objects under the key, each read by `read`; a missing key or null gives nothing.
// A value that is not an array, or an element that is not an object, fails.
template <typename T>
std::optional<QList<T>> optionalObjectArray(const Json& object, const char* key,
                                            const std::function<T(const Json&)>& read) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    if (!it->is_array()) throw RecordFormatError(std::string("\"") + key + "\" is not an array");
    QList<T> items;
    items.reserve(static_cast<qsizetype>(it->size()));
    for (const Json& element : *it) items.append(read(requireObject(element, key)));
    return items;
}

template <typename T>
Json array(const QList<T>& items) {
    Json out = Json::array();
    for (const T& item : items) out.push_back(item.toJson());
    return out;
}

// Parses stored JSON text (strict UTF-8); a syntax error becomes a RecordFormatError.
Json parse(const QString& text);
// Compact JSON text, no added white space.
QString dump(const Json& value);

}  // namespace json
}  // namespace velorin
