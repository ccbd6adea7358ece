/*
 * Builds and reads the document store's typed field values, such as {"stringValue": ...}. Free
 * builder functions make each value as Json. FieldsWriter streams the same typed form into a
 * JsonWriter and, along the way, sums the store's size count and collects top-level field names
 * for the update mask. For reading, FieldValue keeps a non-owning pointer into a typed value, so
 * the Json must outlive it; every accessor runs kind() first and throws CloudFormatError on a
 * mismatch. plainValue and plainFields turn typed values into plain JSON through a depth-bounded
 * mutual recursion.
 */
#include "services/cloud/cloud_values.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace velorin::cloud {

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

CloudFormatError wrongType(const char* expected) { return CloudFormatError(std::string("a value is not ") + expected); }

// The one member of a typed value, such as "stringValue".
const Json* member(const Json* typed, const char* name) {
    if (!typed || !typed->is_object()) return nullptr;
    const auto it = typed->find(name);
    return it == typed->end() ? nullptr : &*it;
}

// Accepts a JSON integer within int64 range, or a base-10 string that toLongLong parses. For
// example, "42" gives 42, while "4x" and an unsigned 2^63 give nothing.
std::optional<std::int64_t> parseInteger(const Json& value) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())
            return std::nullopt;
        return value.get<std::int64_t>();
    }
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    bool ok = false;
    const qlonglong number = QByteArray::fromStdString(text).toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return static_cast<std::int64_t>(number);
}

// The UTF-8 bytes of a text, a lone surrogate counted as the replacement character it becomes.
qsizetype utf8Bytes(const QString& text) {
    qsizetype bytes = 0;
    const qsizetype n = text.size();
    // Counts UTF-16 units by the UTF-8 length they encode to. "é" counts 2, a surrogate pair
    // counts 4 and skips its low half, and a lone surrogate counts 3.
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            bytes += 1;
        } else if (u < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

}  // namespace

qsizetype storedDocumentBytes(const QString& path, qsizetype fieldBytes) {
    // For "users/abc/notes/n1" the segments add 6+4+6+3 = 19 to the base of 16, giving 35. With
    // fieldBytes of 100 the total is 35+100+32 = 167. Empty segments from doubled or edge slashes
    // add nothing.
    qsizetype name = 16;
    for (const QStringView segment : QStringView(path).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        name += utf8Bytes(segment.toString()) + 1;
    return name + fieldBytes + 32;
}

Json stringValue(const QString& text) { return Json{{"stringValue", utf8(text)}}; }

// Held as decimal text, the form parseInteger reads back.
Json integerValue(std::int64_t value) { return Json{{"integerValue", std::to_string(value)}}; }

Json doubleValue(double value) {
    // Stored records hold finite numbers; a stray NaN must not make the whole commit fail.
    return Json{{"doubleValue", std::isfinite(value) ? value : 0.0}};
}

Json booleanValue(bool value) { return Json{{"booleanValue", value}}; }

Json nullValue() { return Json{{"nullValue", nullptr}}; }

Json optionalStringValue(const std::optional<QString>& text) { return text ? stringValue(*text) : nullValue(); }

Json timestampValue(const DateTime& time) {
    // Rebuilding from the microsecond count with the true flag gives the same instant as a UTC
    // time, so the text is written in UTC.
    const DateTime utc = DateTime::fromMicrosecondsSinceEpoch(time.microsecondsSinceEpoch(), true);
    return Json{{"timestampValue", utc.toIsoStdString()}};
}

Json arrayValue(Json values) {
    Json array = Json::object();
    array["values"] = std::move(values);
    return Json{{"arrayValue", std::move(array)}};
}

Json mapValue(Fields fields) {
    Json map = Json::object();
    map["fields"] = std::move(fields);
    return Json{{"mapValue", std::move(map)}};
}

// Opens the outer fields object, which only finish() closes.
FieldsWriter::FieldsWriter() { _out.beginObject(); }

// Only names at depth 0 go into the mask; names inside maps still count toward the size. For
// example, field("ink") at the top adds "ink" and 4 bytes.
void FieldsWriter::field(std::string_view name) {
    // The document's own fields name its update mask.
    if (_depth == 0) _names.emplace_back(name);
    _stored += static_cast<qsizetype>(name.size()) + 1;
    _out.key(name);
}

// Writes `{"kind":`; the caller then writes the value and closes the object.
void FieldsWriter::_beginTyped(std::string_view kind) {
    _out.beginObject();
    _out.key(kind);
}

void FieldsWriter::string(const QString& text) {
    // Counts UTF-8 bytes + 1, so "abc" adds 4.
    _stored += utf8Bytes(text) + 1;
    _beginTyped("stringValue");
    _out.string(text);
    _out.endObject();
}

void FieldsWriter::string(std::string_view utf8) {
    _stored += static_cast<qsizetype>(utf8.size()) + 1;
    _beginTyped("stringValue");
    _out.string(utf8);
    _out.endObject();
}

void FieldsWriter::integer(std::int64_t value) {
    _stored += 8;
    _beginTyped("integerValue");
    // 24 chars hold the 20 of the longest int64, -9223372036854775808.
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    // Written as a string, matching integerValue's form.
    _out.string(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    _out.endObject();
}

void FieldsWriter::number(double value) {
    _stored += 8;
    _beginTyped("doubleValue");
    _out.number(value, 0.0);
    _out.endObject();
}

void FieldsWriter::boolean(bool value) {
    _stored += 1;
    _beginTyped("booleanValue");
    _out.boolean(value);
    _out.endObject();
}

void FieldsWriter::null() {
    _stored += 1;
    _beginTyped("nullValue");
    _out.null();
    _out.endObject();
}

void FieldsWriter::optionalString(const std::optional<QString>& text) {
    if (text) {
        string(*text);
    } else {
        null();
    }
}

void FieldsWriter::timestamp(const DateTime& time) {
    const DateTime utc = DateTime::fromMicrosecondsSinceEpoch(time.microsecondsSinceEpoch(), true);
    // Timestamps count 8, like numbers.
    _stored += 8;
    _beginTyped("timestampValue");
    _out.string(std::string_view(utc.toIsoStdString()));
    _out.endObject();
}

void FieldsWriter::beginMap() {
    // Opens three objects (typed wrapper, "mapValue" body, "fields"), which endMap closes in turn.
    // A map adds no size of its own, only that of what it holds.
    _beginTyped("mapValue");
    _out.beginObject();
    _out.key("fields");
    _out.beginObject();
    // Raising the depth keeps the map's field names out of the update mask.
    ++_depth;
}

void FieldsWriter::endMap() {
    --_depth;
    _out.endObject();
    _out.endObject();
    _out.endObject();
}

void FieldsWriter::beginArray() {
    // Values go straight into the "values" array with no field() calls between them.
    _beginTyped("arrayValue");
    _out.beginObject();
    _out.key("values");
    _out.beginArray();
    ++_depth;
}

void FieldsWriter::endArray() {
    --_depth;
    _out.endArray();
    _out.endObject();
    _out.endObject();
}

EncodedFields FieldsWriter::finish() {
    _out.endObject();
    EncodedFields encoded;
    encoded.storedBytes = _stored;
    const std::string& text = _out.text();
    encoded.json = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
    // Documents of one kind mostly have the same fields: their list is shared, not built again.
    static thread_local std::vector<std::string> lastNames;
    static thread_local QStringList lastList;
    // The cached names are reused only when they match exactly, order included. The QStringList is
    // then copied by Qt's implicit sharing rather than rebuilt.
    if (_names != lastNames) {
        lastList.clear();
        lastList.reserve(static_cast<qsizetype>(_names.size()));
        for (const std::string& name : _names)
            lastList.append(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
        lastNames = _names;
    }
    encoded.names = lastList;
    return encoded;
}

FieldValue FieldValue::of(const Fields& fields, const char* name) {
    // Fields that are not an object yield an absent value rather than throwing.
    if (!fields.is_object()) return FieldValue();
    const auto it = fields.find(name);
    return it == fields.end() ? FieldValue() : FieldValue(&*it);
}

ValueKind FieldValue::kind() const {
    if (!_typed) return ValueKind::absent;
    // A typed value must be an object with exactly one member; its payload is then checked for
    // that kind. For example, {"integerValue": "12a"} is other, and {"mapValue": {}} is a map with
    // no fields.
    if (!_typed->is_object() || _typed->size() != 1) return ValueKind::other;
    const std::string& name = _typed->begin().key();
    const Json& value = _typed->begin().value();
    if (name == "nullValue") return ValueKind::null;
    if (name == "stringValue") return value.is_string() ? ValueKind::string : ValueKind::other;
    if (name == "integerValue") return parseInteger(value) ? ValueKind::integer : ValueKind::other;
    if (name == "doubleValue") {
        // The REST form writes NaN and the infinities as strings; they have no use here.
        return value.is_number() ? ValueKind::floating : ValueKind::other;
    }
    if (name == "booleanValue") return value.is_boolean() ? ValueKind::boolean : ValueKind::other;
    if (name == "timestampValue") return value.is_string() ? ValueKind::timestamp : ValueKind::other;
    if (name == "mapValue") {
        if (!value.is_object()) return ValueKind::other;
        const auto fields = value.find("fields");
        return fields == value.end() || fields->is_object() ? ValueKind::map : ValueKind::other;
    }
    if (name == "arrayValue") {
        if (!value.is_object()) return ValueKind::other;
        const auto values = value.find("values");
        return values == value.end() || values->is_array() ? ValueKind::array : ValueKind::other;
    }
    return ValueKind::other;
}

QString FieldValue::string() const {
    // Since kind() has already checked the shape, member() below cannot return null.
    if (kind() != ValueKind::string) throw wrongType("a string");
    return QString::fromStdString(member(_typed, "stringValue")->get<std::string>());
}

std::int64_t FieldValue::integer() const {
    if (kind() != ValueKind::integer) throw wrongType("an integer");
    return *parseInteger(*member(_typed, "integerValue"));
}

double FieldValue::number() const {
    switch (kind()) {
        case ValueKind::floating:
            return member(_typed, "doubleValue")->get<double>();
        case ValueKind::integer:
            // Integers beyond 2^53 lose precision in this conversion.
            return static_cast<double>(integer());
        default:
            throw wrongType("a number");
    }
}

bool FieldValue::boolean() const {
    if (kind() != ValueKind::boolean) throw wrongType("a boolean");
    return member(_typed, "booleanValue")->get<bool>();
}

std::optional<DateTime> FieldValue::timestamp() const {
    if (kind() != ValueKind::timestamp) throw wrongType("a timestamp");
    return DateTime::parse(member(_typed, "timestampValue")->get_ref<const std::string&>());
}

const Fields& FieldValue::map() const {
    // A static empty object lets a map without "fields" still return a reference that stays valid.
    static const Fields empty = Fields::object();
    if (kind() != ValueKind::map) throw wrongType("a map");
    const Json& value = *member(_typed, "mapValue");
    const auto fields = value.find("fields");
    return fields == value.end() ? empty : *fields;
}

QList<FieldValue> FieldValue::array() const {
    if (kind() != ValueKind::array) throw wrongType("an array");
    const Json& value = *member(_typed, "arrayValue");
    QList<FieldValue> items;
    const auto values = value.find("values");
    if (values == value.end()) return items;
    items.reserve(static_cast<qsizetype>(values->size()));
    // Each item points into the typed Json and is valid only while that Json lives.
    for (const Json& item : *values) items.append(FieldValue(&item));
    return items;
}

namespace {

// The store nests maps and arrays at most 20 deep; a deeper value is no document of ours, and
// reading it without a bound would recurse as deep as the sender likes.
constexpr int kMaxNesting = 20;

// Declared ahead because maps and arrays recurse through both functions.
Json plainFieldsAt(const Fields& fields, int depth);

// depth counts map and array levels. Maps are checked in plainFieldsAt at depth + 1, arrays here.
// The document's fields are at 0, so a value 21 levels down throws.
Json plainValueAt(const Json& typed, int depth) {
    const FieldValue value(&typed);
    switch (value.kind()) {
        case ValueKind::null:
            return nullptr;
        case ValueKind::string:
            return member(&typed, "stringValue")->get<std::string>();
        case ValueKind::integer:
            return value.integer();
        case ValueKind::floating:
            return member(&typed, "doubleValue")->get<double>();
        case ValueKind::boolean:
            return value.boolean();
        case ValueKind::timestamp:
            // Timestamps stay as their stored text and are not parsed.
            return member(&typed, "timestampValue")->get<std::string>();
        case ValueKind::map:
            return plainFieldsAt(value.map(), depth + 1);
        case ValueKind::array: {
            if (depth + 1 > kMaxNesting) throw CloudFormatError("a value nests too deep");
            Json array = Json::array();
            for (const FieldValue& item : value.array()) array.push_back(plainValueAt(*item.typed(), depth + 1));
            return array;
        }
        case ValueKind::absent:
        case ValueKind::other:
            break;
    }
    // Absent and other kinds both end here.
    throw CloudFormatError("a value has an unknown form");
}

Json plainFieldsAt(const Fields& fields, int depth) {
    if (depth > kMaxNesting) throw CloudFormatError("a value nests too deep");
    if (!fields.is_object()) throw CloudFormatError("fields are not a map");
    Json object = Json::object();
    // Each field is read at its map's depth; only entering a nested map or array raises it.
    for (auto it = fields.begin(); it != fields.end(); ++it) object[it.key()] = plainValueAt(it.value(), depth);
    return object;
}

}  // namespace

// Both entry points start the nesting count at 0.
Json plainValue(const Json& typed) { return plainValueAt(typed, 0); }

Json plainFields(const Fields& fields) { return plainFieldsAt(fields, 0); }

bool isValidDocumentId(const QString& id) {
    if (id.isEmpty() || id.contains(QLatin1Char('/'))) return false;
    if (id == QLatin1String(".") || id == QLatin1String("..")) return false;
    // Requiring at least 4 chars means "__" and "___" pass, while "__x__" is rejected.
    if (id.size() >= 4 && id.startsWith(QLatin1String("__")) && id.endsWith(QLatin1String("__"))) return false;
    // The 1500 limit counts UTF-8 bytes, not UTF-16 units.
    return id.toUtf8().size() <= 1500;
}

}  // namespace velorin::cloud
