/*
 * Writes and reads the JSON of stored records. JsonWriter appends compact text to _out.
 * _hasElement holds one flag per open container saying whether the next element needs a comma, and
 * _afterKey marks that a value follows its key directly. Callers must pair each begin with its end
 * and call key before every value inside an object. Escapes and number text follow nlohmann's
 * dump(). The json readers pull typed fields from JsonView objects, treat null as absent, and
 * throw RecordFormatError naming the key.
 */
#include "models/json_fields.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <nlohmann/detail/conversions/to_chars.hpp>

namespace velorin {

// JsonWriter

void JsonWriter::_beforeValue() {
    // A value right after its key needs no comma; the key already claimed the element slot.
    if (_afterKey) {
        _afterKey = false;
        return;
    }
    // At top level the stack is empty and no comma is ever written. Inside a container every
    // element but the first gets one: beginArray, integer(1), integer(2), endArray gives "[1,2]".
    if (!_hasElement.empty()) {
        if (_hasElement.back()) _out.push_back(',');
        _hasElement.back() = true;
    }
}

void JsonWriter::beginObject() {
    _beforeValue();
    _out.push_back('{');
    // The container itself was counted in its parent by _beforeValue; this new flag tracks its own
    // elements.
    _hasElement.push_back(false);
}

void JsonWriter::endObject() {
    _out.push_back('}');
    // Closing pops the flag, so the parent's comma state resumes unchanged.
    _hasElement.pop_back();
}

void JsonWriter::beginArray() {
    _beforeValue();
    _out.push_back('[');
    _hasElement.push_back(false);
}

void JsonWriter::endArray() {
    _out.push_back(']');
    _hasElement.pop_back();
}

void JsonWriter::key(std::string_view name) {
    // Keys are only valid inside an open object, so the stack's back is assumed present.
    if (_hasElement.back()) _out.push_back(',');
    _hasElement.back() = true;
    _out.push_back('"');
    _escaped(name);
    _out.append("\":", 2);
    _afterKey = true;
}

qsizetype jsonStringBytes(QStringView text) {
    qsizetype bytes = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t')
                bytes += 2;
            else
                bytes += c < 0x20 ? 6 : 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else if (QChar::isSurrogate(c)) {
            bytes += 1;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

void JsonWriter::string(const QString& text) {
    // Qt writes a lone surrogate as "?", so the text is always valid UTF-8.
    const QByteArray utf8 = text.toUtf8();
    string(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

void JsonWriter::string(std::string_view utf8) {
    _beforeValue();
    _out.push_back('"');
    _escaped(utf8);
    _out.push_back('"');
}

// The escapes of ordered_json's dump(): quote, backslash and control characters; everything
// else, non-ASCII included, is copied.
void JsonWriter::_escaped(std::string_view utf8) {
    // Bytes that need no escape are copied in runs from plainFrom, not one at a time.
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t plainFrom = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Bytes of 0x80 and up pass this test, so multi-byte UTF-8 is copied unchanged.
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        _out.append(utf8.data() + plainFrom, i - plainFrom);
        plainFrom = i + 1;
        switch (c) {
        case '"': _out.append("\\\"", 2); break;
        case '\\': _out.append("\\\\", 2); break;
        case '\b': _out.append("\\b", 2); break;
        case '\f': _out.append("\\f", 2); break;
        case '\n': _out.append("\\n", 2); break;
        case '\r': _out.append("\\r", 2); break;
        case '\t': _out.append("\\t", 2); break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            _out.append(escape, sizeof escape);
        }
        }
    }
    _out.append(utf8.data() + plainFrom, utf8.size() - plainFrom);
}

void JsonWriter::integer(std::int64_t value) {
    _beforeValue();
    // 24 bytes hold the longest int64 text, "-9223372036854775808", plus its terminator.
    char buffer[24];
    const int n = std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
    _out.append(buffer, static_cast<std::size_t>(n));
}

void JsonWriter::number(double value, double fallbackWhenNotFinite) {
    _beforeValue();
    // JSON has no NaN or infinity, so the caller's fallback is written instead.
    if (!std::isfinite(value)) value = fallbackWhenNotFinite;
    // The shortest text that reads back as the same double, as dump() writes it ("18.0").
    char buffer[64];
    char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
    _out.append(buffer, static_cast<std::size_t>(end - buffer));
}

void JsonWriter::boolean(bool value) {
    _beforeValue();
    if (value) {
        _out.append("true", 4);
    } else {
        _out.append("false", 5);
    }
}

void JsonWriter::null() {
    _beforeValue();
    _out.append("null", 4);
}

// Goes straight to the UTF-8 string, skipping the QString round trip.
void JsonWriter::date(const DateTime& time) { string(std::string_view(time.toIsoStdString())); }

// The text is appended unchecked and counts as one value, so it must already be one complete JSON
// value.
void JsonWriter::raw(std::string_view json) {
    _beforeValue();
    _out.append(json);
}

void JsonWriter::optionalString(const std::optional<QString>& text) {
    if (text) {
        string(*text);
    } else {
        null();
    }
}

}  // namespace velorin

namespace velorin::json {

namespace {

// Messages read "\"<key>\" <problem>", for example "\"age\" is missing".
[[noreturn]] void fail(const char* key, const char* problem) {
    throw RecordFormatError(std::string("\"") + key + "\" " + problem);
}

std::int64_t toInt64(JsonView value, const char* key) {
    if (!value.isInteger()) fail(key, "is not an integer");
    const auto integer = value.integer();
    // The value is an integer that does not fit int64.
    if (!integer) fail(key, "is out of range");
    return *integer;
}

double toDouble(JsonView value, const char* key) {
    if (!value.isNumber()) fail(key, "is not a number");
    return value.number();
}

DateTime toDate(JsonView value, const char* key) {
    if (!value.isString()) fail(key, "is not a date");
    // Any text that DateTime::parse rejects fails here with the same message as a non-string.
    const auto parsed = DateTime::parse(value.string());
    if (!parsed) fail(key, "is not a date");
    return *parsed;
}

}  // namespace

JsonView requireObject(JsonView value, const char* what) {
    if (!value.isObject()) fail(what, "holds a value that is not an object");
    return value;
}

// A member holding null reads the same as an absent one, so {"a": null} gives nothing for "a".
std::optional<JsonView> optionalValue(JsonView object, const char* key) {
    auto value = object.member(key);
    if (value && value->isNull()) return std::nullopt;
    return value;
}

JsonView requireValue(JsonView object, const char* key) {
    const auto value = optionalValue(object, key);
    // Both a missing key and a null value fail here as "is missing".
    if (!value) fail(key, "is missing");
    return *value;
}

QString requireString(JsonView object, const char* key) {
    const JsonView value = requireValue(object, key);
    if (!value.isString()) fail(key, "is not a string");
    return text(value.string());
}

std::optional<QString> optionalString(JsonView object, const char* key) {
    const auto value = optionalValue(object, key);
    if (!value) return std::nullopt;
    if (!value->isString()) fail(key, "is not a string");
    return text(value->string());
}

QString optionalString(JsonView object, const char* key, const QString& fallback) {
    return optionalString(object, key).value_or(fallback);
}

int requireInt(JsonView object, const char* key) {
    const std::int64_t value = toInt64(requireValue(object, key), key);
    // The int64 is narrowed only after a range check, so 3000000000 throws "is out of range"
    // instead of wrapping.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        fail(key, "is out of range");
    return static_cast<int>(value);
}

std::optional<std::int64_t> optionalInt64(JsonView object, const char* key) {
    const auto value = optionalValue(object, key);
    if (!value) return std::nullopt;
    return toInt64(*value, key);
}

std::int64_t optionalInt64(JsonView object, const char* key, std::int64_t fallback) {
    return optionalInt64(object, key).value_or(fallback);
}

std::optional<double> optionalDouble(JsonView object, const char* key) {
    const auto value = optionalValue(object, key);
    if (!value) return std::nullopt;
    return toDouble(*value, key);
}

double optionalDouble(JsonView object, const char* key, double fallback) {
    return optionalDouble(object, key).value_or(fallback);
}

bool optionalBool(JsonView object, const char* key, bool fallback) {
    const auto value = optionalValue(object, key);
    if (!value) return fallback;
    // Only true and false are accepted; 0, 1 and "true" throw.
    if (!value->isBoolean()) fail(key, "is not a boolean");
    return value->boolean();
}

DateTime requireDate(JsonView object, const char* key) { return toDate(requireValue(object, key), key); }

std::optional<DateTime> optionalDate(JsonView object, const char* key) {
    const auto value = optionalValue(object, key);
    if (!value) return std::nullopt;
    return toDate(*value, key);
}

Json parse(const QString& source) {
    const QByteArray bytes = source.toUtf8();
    try {
        // Parse errors from Json are rethrown as RecordFormatError, so callers catch one error
        // type for bad records.
        return Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const Json::exception& e) {
        throw RecordFormatError(std::string("stored JSON cannot be read: ") + e.what());
    }
}

QString dump(const Json& value) {
    // dump() without arguments gives compact text with no indentation.
    const std::string out = value.dump();
    return QString::fromUtf8(out.data(), static_cast<qsizetype>(out.size()));
}

}  // namespace velorin::json
