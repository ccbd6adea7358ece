/*
 * Turns stored JSON text into the flat token list of JsonTokens and reads values back out of it.
 * JsonTokenBuilder appends one token per value and per key, copying string bytes into the shared
 * _strings buffer; it is fed either by nlohmann's event parser or by a walk over a simdjson
 * document. When a container closes, its token records the index just past its last token.
 * parse(string_view) tries simdjson first and hands any text it refuses to the event parser, while
 * parse(QStringView) goes straight to the event parser over UTF-16. JsonView then moves by index:
 * _next skips a whole container in one step, so member, elements and size walk siblings without
 * descending into them.
 */
#include "models/json_view.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include "models/json_fields.h"

namespace velorin {

// Receives the parser's events and appends tokens.
class JsonTokenBuilder {
public:
    using Sax = nlohmann::json;

    explicit JsonTokenBuilder(JsonTokens& out) : _out(out) {}

    bool null() { return _push(JsonTokens::Kind::null); }
    bool boolean(bool value) {
        _push(JsonTokens::Kind::boolean);
        _out._tokens.back().boolean = value;
        return true;
    }
    bool number_integer(Sax::number_integer_t value) {
        _push(JsonTokens::Kind::integer);
        _out._tokens.back().integer = value;
        return true;
    }
    bool number_unsigned(Sax::number_unsigned_t value) {
        _push(JsonTokens::Kind::unsignedInteger);
        _out._tokens.back().unsignedInteger = value;
        return true;
    }
    // The second argument is the number's source text and is ignored. The kind alone keeps 3.0
    // apart from 3.
    bool number_float(Sax::number_float_t value, const Sax::string_t&) {
        _push(JsonTokens::Kind::floating);
        _out._tokens.back().floating = value;
        return true;
    }
    bool string(Sax::string_t& value) { return _pushText(JsonTokens::Kind::string, value); }
    bool binary(Sax::binary_t&) { return false; }  // JSON text has no binary values
    bool key(Sax::string_t& value) { return _pushText(JsonTokens::Kind::key, value); }
    bool start_object(std::size_t) { return _open(JsonTokens::Kind::object); }
    bool end_object() { return _close(); }
    bool start_array(std::size_t) { return _open(JsonTokens::Kind::array); }
    bool end_array() { return _close(); }
    // Returning false makes sax_parse return false; _parse then puts the kept message into the
    // RecordFormatError it throws.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
        _error = error.what();
        return false;
    }

    const std::string& error() const { return _error; }

    // The same tokens from a parsed document, in the order the parser's events would give them.
    void append(simdjson::dom::element value) {
        switch (value.type()) {
        case simdjson::dom::element_type::OBJECT:
            _open(JsonTokens::Kind::object);
            // Each field pushes its key token and then its value, the same order that key and
            // value events give.
            for (const simdjson::dom::key_value_pair field : simdjson::dom::object(value)) {
                _pushText(JsonTokens::Kind::key, field.key);
                append(field.value);
            }
            _close();
            break;
        case simdjson::dom::element_type::ARRAY:
            _open(JsonTokens::Kind::array);
            for (const simdjson::dom::element child : simdjson::dom::array(value)) append(child);
            _close();
            break;
        case simdjson::dom::element_type::INT64: {
            // As the event parser: a non-negative integer is an unsigned one.
            const std::int64_t number = std::int64_t(value);
            // Keeping to the event parser means the two paths yield identical tokens, whichever
            // parser ran: 5 becomes unsignedInteger 5 and -5 becomes integer -5.
            if (number >= 0) {
                number_unsigned(static_cast<std::uint64_t>(number));
            } else {
                number_integer(number);
            }
            break;
        }
        case simdjson::dom::element_type::UINT64: number_unsigned(std::uint64_t(value)); break;
        case simdjson::dom::element_type::DOUBLE:
            // number_float would need a source-text argument, so the token is pushed directly
            // instead.
            _push(JsonTokens::Kind::floating);
            _out._tokens.back().floating = double(value);
            break;
        case simdjson::dom::element_type::STRING: _pushText(JsonTokens::Kind::string, std::string_view(value)); break;
        case simdjson::dom::element_type::BOOL: boolean(bool(value)); break;
        case simdjson::dom::element_type::NULL_VALUE: null(); break;
        }
    }

private:
    // Token indexes and container ends are 32-bit, so the count is checked before each push. The
    // throw escapes sax_parse or append directly instead of ending the parse through a false
    // return.
    bool _push(JsonTokens::Kind kind) {
        if (_out._tokens.size() >= std::numeric_limits<std::uint32_t>::max())
            throw RecordFormatError("stored JSON is too large");
        _out._tokens.emplace_back(kind);
        return true;
    }
    bool _pushText(JsonTokens::Kind kind, std::string_view text) {
        // The offset and length fields are 32-bit as well. The check runs before _push, so a text
        // that is too large leaves no half-made token behind.
        if (_out._strings.size() + text.size() >= std::numeric_limits<std::uint32_t>::max())
            throw RecordFormatError("stored JSON is too large");
        _push(kind);
        // The offset is the buffer size before the append. With 10 bytes already stored, the key
        // "id" gets {10, 2} and the buffer grows to 12 bytes.
        _out._tokens.back().text = {static_cast<std::uint32_t>(_out._strings.size()),
                                    static_cast<std::uint32_t>(text.size())};
        _out._strings.append(text);
        return true;
    }
    bool _open(JsonTokens::Kind kind) {
        _push(kind);
        // The container's own index goes on the stack so that _close can fill in its end once its
        // last child is pushed.
        _openContainers.push_back(static_cast<std::uint32_t>(_out._tokens.size() - 1));
        return true;
    }
    bool _close() {
        // The end is the current token count. For [1,2], the array token sits at 0 and its
        // elements at 1 and 2, so the end is 3; an empty array at index k gets the end k+1.
        _out._tokens[_openContainers.back()].end = static_cast<std::uint32_t>(_out._tokens.size());
        _openContainers.pop_back();
        return true;
    }

    JsonTokens& _out;
    // The indexes of the containers still open, innermost at the back.
    std::vector<std::uint32_t> _openContainers;
    std::string _error;
};

template <typename Char>
JsonTokens JsonTokens::_parse(const Char* begin, const Char* end) {
    JsonTokens tokens;
    // The length is counted in code units: bytes for UTF-8 and 16-bit units for UTF-16.
    const auto length = static_cast<std::size_t>(end - begin);
    // Roughly one token per twenty characters of stored profile text.
    tokens._tokens.reserve(length / 20 + 16);
    tokens._strings.reserve(length / 2);
    JsonTokenBuilder builder(tokens);
    const bool ok = nlohmann::json::sax_parse(begin, end, &builder);
    // root() reads token 0, so an empty token list must fail here as well.
    if (!ok || tokens._tokens.empty())
        throw RecordFormatError("stored JSON cannot be read: " + builder.error());
    return tokens;
}

JsonTokens JsonTokens::parse(std::string_view utf8) {
    // Megabytes of stored profile parse an order of magnitude faster this way. Whatever it refuses
    // (bad UTF-8, numbers beyond 64 bits, very deep nesting) goes to the event parser, which
    // decides, so both accept and refuse exactly the same texts as before.
    {
        // The parser and its document stay inside this block. Every string is copied into
        // _strings, so the returned tokens point into neither, and the parser's memory is freed
        // before any fallback parse runs.
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        // padded_string copies the text with the extra trailing bytes that simdjson reads past the
        // end.
        const simdjson::padded_string padded(utf8);
        if (parser.parse(padded).get(root) == simdjson::SUCCESS) {
            JsonTokens tokens;
            tokens._tokens.reserve(utf8.size() / 20 + 16);
            tokens._strings.reserve(utf8.size() / 2);
            JsonTokenBuilder builder(tokens);
            builder.append(root);
            return tokens;
        }
    }
    return _parse(utf8.data(), utf8.data() + utf8.size());
}

JsonTokens JsonTokens::parse(QStringView text) {
    // The parser would pair a lone high surrogate with whatever follows it.
    if (!text.isValidUtf16()) throw RecordFormatError("stored JSON holds a lone surrogate");
    const auto* begin = reinterpret_cast<const char16_t*>(text.utf16());
    return _parse(begin, begin + text.size());
}

JsonView JsonTokens::root() const { return JsonView(this, 0); }

// A scalar or key takes one token; a container spans every token up to its recorded end.
std::uint32_t JsonView::_next() const {
    const JsonTokens::Token& token = _token();
    if (token.kind == JsonTokens::Kind::object || token.kind == JsonTokens::Kind::array) return token.end;
    return _index + 1;
}

std::string_view JsonView::string() const {
    const JsonTokens::Token& token = _token();
    // The view points into the owning JsonTokens' _strings and stays valid only while that object
    // lives.
    return std::string_view(_tokens->_strings.data() + token.text.offset, token.text.length);
}

double JsonView::number() const {
    const JsonTokens::Token& token = _token();
    // Integers are converted to double; any non-number gives 0.
    switch (token.kind) {
    case JsonTokens::Kind::integer: return static_cast<double>(token.integer);
    case JsonTokens::Kind::unsignedInteger: return static_cast<double>(token.unsignedInteger);
    case JsonTokens::Kind::floating: return token.floating;
    default: return 0;
    }
}

std::optional<std::int64_t> JsonView::integer() const {
    const JsonTokens::Token& token = _token();
    if (token.kind == JsonTokens::Kind::integer) return token.integer;
    // An unsigned value above the int64 maximum gives nothing: 9223372036854775807 fits, while
    // 9223372036854775808 does not.
    if (token.kind == JsonTokens::Kind::unsignedInteger &&
        token.unsignedInteger <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(token.unsignedInteger);
    return std::nullopt;
}

std::optional<JsonView> JsonView::member(std::string_view key) const {
    if (!isObject()) return std::nullopt;
    std::optional<JsonView> found;
    // A key sits at i and its value at i + 1, and the next key follows the value's _next(). In
    // {"a":1,"b":[2,3]}, the object is token 0, "a" is 1, its value 2, "b" is 3 and the array 4
    // with end 7, which is also the object's end. The scan goes on after a match, so the last
    // duplicate wins.
    for (std::uint32_t i = _index + 1; i < _token().end;) {
        const JsonView name(_tokens, i);
        const JsonView value(_tokens, i + 1);
        if (name.string() == key) found = value;
        i = value._next();
    }
    return found;
}

JsonView::Elements JsonView::elements() const {
    // A non-array gives an empty range whose begin equals its end.
    if (!isArray()) return Elements(_tokens, _index, _index);
    return Elements(_tokens, _index + 1, _token().end);
}

std::size_t JsonView::size() const {
    std::size_t count = 0;
    // The count walks every element once, so it takes time in proportion to the array's length.
    for (auto it = elements().begin(), end = elements().end(); !(it == end); ++it) ++count;
    return count;
}

}  // namespace velorin
