#include "models/json_fields.h"

#include <cmath>
#include <limits>

namespace velorin::json {

namespace {

[[noreturn]] void fail(const char* key, const char* problem) {
    throw RecordFormatError(std::string("\"") + key + "\" " + problem);
}

// The value under the key, or null when the key is missing.
const Json* find(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

const Json& require(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (!value) fail(key, "is missing");
    return *value;
}

std::int64_t toInt64(const Json& value, const char* key) {
    if (!value.is_number_integer()) fail(key, "is not an integer");
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) fail(key, "is out of range");
        return static_cast<std::int64_t>(u);
    }
    return value.get<std::int64_t>();
}

double toDouble(const Json& value, const char* key) {
    if (!value.is_number()) fail(key, "is not a number");
    return value.get<double>();
}

DateTime toDate(const Json& value, const char* key) {
    if (!value.is_string()) fail(key, "is not a date");
    const auto parsed = DateTime::parse(std::string_view(value.get_ref<const std::string&>()));
    if (!parsed) fail(key, "is not a date");
    return *parsed;
}

}  // namespace

const Json& requireObject(const Json& value, const char* what) {
    if (!value.is_object()) fail(what, "holds a value that is not an object");
    return value;
}

const Json& requireValue(const Json& object, const char* key) { return require(object, key); }

QString requireString(const Json& object, const char* key) {
    const Json& value = require(object, key);
    if (!value.is_string()) fail(key, "is not a string");
    return text(value.get_ref<const std::string&>());
}

std::optional<QString> optionalString(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (!value) return std::nullopt;
    if (!value->is_string()) fail(key, "is not a string");
    return text(value->get_ref<const std::string&>());
}

QString optionalString(const Json& object, const char* key, const QString& fallback) {
    return optionalString(object, key).value_or(fallback);
}

int requireInt(const Json& object, const char* key) {
    const std::int64_t value = toInt64(require(object, key), key);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        fail(key, "is out of range");
    return static_cast<int>(value);
}

std::optional<std::int64_t> optionalInt64(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (!value) return std::nullopt;
    return toInt64(*value, key);
}

std::int64_t optionalInt64(const Json& object, const char* key, std::int64_t fallback) {
    return optionalInt64(object, key).value_or(fallback);
}

std::optional<double> optionalDouble(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (!value) return std::nullopt;
    return toDouble(*value, key);
}

double optionalDouble(const Json& object, const char* key, double fallback) {
    return optionalDouble(object, key).value_or(fallback);
}

bool optionalBool(const Json& object, const char* key, bool fallback) {
    const Json* value = find(object, key);
    if (!value) return fallback;
    if (!value->is_boolean()) fail(key, "is not a boolean");
    return value->get<bool>();
}

DateTime requireDate(const Json& object, const char* key) { return toDate(require(object, key), key); }

std::optional<DateTime> optionalDate(const Json& object, const char* key) {
    const Json* value = find(object, key);
    if (!value) return std::nullopt;
    return toDate(*value, key);
}

Json date(const DateTime& time) { return time.toIsoStdString(); }

Json number(double value, double fallbackWhenNotFinite) {
    return std::isfinite(value) ? value : fallbackWhenNotFinite;
}

Json parse(const QString& source) {
    const QByteArray bytes = source.toUtf8();
    try {
        return Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const Json::exception& e) {
        throw RecordFormatError(std::string("stored JSON cannot be read: ") + e.what());
    }
}

QString dump(const Json& value) {
    const std::string out = value.dump();
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace velorin::json
