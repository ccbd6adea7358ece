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
#include <string>
#include <string_view>
#include <vector>

#include "models/date_time.h"
#include "models/json_view.h"

namespace velorin {

using Json = nlohmann::ordered_json;

// A stored record that cannot be read. Nothing half-read is kept.
class RecordFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The bytes `text` takes as a JSON string written by JsonWriter (UTF-8, escapes as dump()
// writes them, a lone surrogate as one "?"), quotes excluded.
qsizetype jsonStringBytes(QStringView text);

// Writes compact JSON text straight into a string, byte for byte what ordered_json's dump()
// gives, without building a document: a profile of megabytes is written on every change.
class JsonWriter {
public:
    JsonWriter() = default;
    // Writes into the given buffer, emptied first; its capacity is kept.
    explicit JsonWriter(std::string buffer) : _out(std::move(buffer)) { _out.clear(); }

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next value in the current object.
    void key(std::string_view name);

    void string(const QString& text);
    void string(std::string_view utf8);
    void integer(std::int64_t value);
    // A non-finite value has no JSON form; the fallback is written instead.
    void number(double value, double fallbackWhenNotFinite);
    void boolean(bool value);
    void null();
    void date(const DateTime& time);
    void optionalString(const std::optional<QString>& text);
    // A value that is already JSON text.
    void raw(std::string_view json);

    template <typename T>
    void array(const QList<T>& items) {
        beginArray();
        for (const T& item : items) item.writeJson(*this);
        endArray();
    }

    const std::string& text() const { return _out; }
    std::string take() { return std::move(_out); }
    void reserve(std::size_t bytes) { _out.reserve(bytes); }

private:
    void _beforeValue();
    void _escaped(std::string_view utf8);

    std::string _out;
    // Per open object or array: whether it has an element yet.
    std::vector<bool> _hasElement;
    bool _afterKey = false;
};

// The document form of a record, from its writer.
template <typename T>
Json toJsonDocument(const T& record) {
    JsonWriter writer;
    record.writeJson(writer);
    return Json::parse(writer.text());
}

namespace json {

inline QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Fails unless the value is a JSON object.
JsonView requireObject(JsonView value, const char* what);

// The value under the key, or nothing when it is missing or null.
std::optional<JsonView> optionalValue(JsonView object, const char* key);
// The value under the key; fails when it is missing or null.
JsonView requireValue(JsonView object, const char* key);

QString requireString(JsonView object, const char* key);
std::optional<QString> optionalString(JsonView object, const char* key);
QString optionalString(JsonView object, const char* key, const QString& fallback);

// JSON integers only (3, not 3.0 and not "3"); values outside the type's range fail.
int requireInt(JsonView object, const char* key);
std::int64_t optionalInt64(JsonView object, const char* key, std::int64_t fallback);
std::optional<std::int64_t> optionalInt64(JsonView object, const char* key);

// Any JSON number.
double optionalDouble(JsonView object, const char* key, double fallback);
std::optional<double> optionalDouble(JsonView object, const char* key);

bool optionalBool(JsonView object, const char* key, bool fallback);

DateTime requireDate(JsonView object, const char* key);
std::optional<DateTime> optionalDate(JsonView object, const char* key);

// An array of objects under the key, each read by `read`; a missing key or null gives nothing.
// A value that is not an array, or an element that is not an object, fails.
template <typename T, typename Read>
std::optional<QList<T>> optionalObjectArray(JsonView object, const char* key, Read read) {
    const auto value = optionalValue(object, key);
    if (!value) return std::nullopt;
    if (!value->isArray()) throw RecordFormatError(std::string("\"") + key + "\" is not an array");
    QList<T> items;
    for (JsonView element : value->elements()) items.append(read(requireObject(element, key)));
    return items;
}

// Parses stored JSON text (strict UTF-8); a syntax error becomes a RecordFormatError.
Json parse(const QString& text);
// Compact JSON text, no added white space.
QString dump(const Json& value);

}  // namespace json

// Reads a record from a document through its token reader.
template <typename T>
T fromJsonDocument(const Json& document) {
    std::string text;
    try {
        text = document.dump();
    } catch (const Json::exception& e) {
        throw RecordFormatError(e.what());
    }
    const JsonTokens tokens = JsonTokens::parse(text);
    return T::fromJson(tokens.root());
}

}  // namespace velorin
