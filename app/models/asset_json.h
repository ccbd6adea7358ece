/*
 * Reads fields of a parsed simdjson DOM for the Bible asset readers, throwing BibleFormatError at
 * the first field that is missing or has the wrong type. The require helpers look a key up with
 * requireValue and convert it with an as helper. The optional helpers first ask optionalValue, so
 * absence and null both give none, but a present value of the wrong type still throws. Every
 * message names the key, and one failure stops the whole read.
 */
#pragma once
// Strict field access for the Bible asset readers: a required key must be present with its type,
// an optional key may be absent or null, and anything else fails the whole read.
#include <QString>
#include <limits>
#include <optional>
#include <simdjson.h>
#include <string_view>

#include "models/json_document.h"

namespace velorin::assetjson {

using simdjson::dom::array;
using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

[[noreturn]] inline void fail(std::string_view key, const char* why) {
    // The message quotes the key and adds the reason, for example "order" is out of range.
    throw BibleFormatError("\"" + std::string(key) + "\" " + why);
}

// Copies the bytes into a QString; the string_view points into the parsed document and lasts only
// as long as that document.
inline QString text(std::string_view utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

// The value under key, or none when it is absent or null.
inline std::optional<element> optionalValue(const object& o, std::string_view key) {
    element value;
    // Any lookup error, not only a missing key, counts as absent here.
    if (o.at_key(key).get(value) != simdjson::SUCCESS || value.is_null()) return std::nullopt;
    return value;
}

inline element requireValue(const object& o, std::string_view key) {
    element value;
    // A present null passes this check and is then refused by the as helper that follows.
    if (o.at_key(key).get(value) != simdjson::SUCCESS) fail(key, "is missing");
    return value;
}

// An integer in int range; 3.0 is a number but not an integer.
inline int asInt(const element& value, std::string_view key) {
    int64_t number = 0;
    // Only the signed integer type passes: a double such as 3.0, or a number too large for int64
    // that simdjson keeps as unsigned, fails as not an integer.
    if (value.type() != element_type::INT64 || value.get(number) != simdjson::SUCCESS) fail(key, "is not an integer");
    // Example: 3000000000 parses as an int64 but exceeds int, so it fails as out of range.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        fail(key, "is out of range");
    return int(number);
}

inline std::string_view asString(const element& value, std::string_view key) {
    std::string_view s;
    if (value.get(s) != simdjson::SUCCESS) fail(key, "is not a text");
    return s;
}

inline object asObject(const element& value, std::string_view key) {
    object o;
    if (value.get(o) != simdjson::SUCCESS) fail(key, "is not an object");
    return o;
}

inline array asArray(const element& value, std::string_view key) {
    array a;
    if (value.get(a) != simdjson::SUCCESS) fail(key, "is not an array");
    return a;
}

inline std::string_view requireString(const object& o, std::string_view key) { return asString(requireValue(o, key), key); }
inline int requireInt(const object& o, std::string_view key) { return asInt(requireValue(o, key), key); }
inline object requireObject(const object& o, std::string_view key) { return asObject(requireValue(o, key), key); }
inline array requireArray(const object& o, std::string_view key) { return asArray(requireValue(o, key), key); }

inline std::optional<std::string_view> optionalString(const object& o, std::string_view key) {
    auto value = optionalValue(o, key);
    if (!value) return std::nullopt;
    return asString(*value, key);
}
inline std::optional<int> optionalInt(const object& o, std::string_view key) {
    auto value = optionalValue(o, key);
    if (!value) return std::nullopt;
    return asInt(*value, key);
}
inline std::optional<object> optionalObject(const object& o, std::string_view key) {
    auto value = optionalValue(o, key);
    if (!value) return std::nullopt;
    return asObject(*value, key);
}
inline std::optional<array> optionalArray(const object& o, std::string_view key) {
    auto value = optionalValue(o, key);
    if (!value) return std::nullopt;
    return asArray(*value, key);
}

}  // namespace velorin::assetjson
