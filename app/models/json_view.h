#pragma once
// Stored JSON read as a flat list of tokens instead of a document tree: a profile of megabytes
// is read at every start and selection, and a tree of its hundred thousand values costs more
// than the reading itself. The text goes through nlohmann's strict parser (UTF-8 checked, one
// value, no trailing text); records read their fields through JsonView.
#include <QStringView>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velorin {

class JsonView;

class JsonTokens {
public:
    // Throws RecordFormatError when the text is not one valid JSON value.
    static JsonTokens parse(std::string_view utf8);
    // Reads the UTF-16 text as it is, without a UTF-8 copy of megabytes; a lone surrogate fails.
    static JsonTokens parse(QStringView text);

    JsonView root() const;

private:
    friend class JsonView;
    friend class JsonTokenBuilder;

    template <typename Char>
    static JsonTokens _parse(const Char* begin, const Char* end);

    enum class Kind : std::uint8_t { null, boolean, integer, unsignedInteger, floating, string, object, array, key };
    // Each token is one of a number, a boolean, a text or a container: 16 bytes.
    struct Token {
        explicit Token(Kind k) : kind(k) {}
        union {
            std::int64_t integer = 0;
            std::uint64_t unsignedInteger;
            double floating;
            bool boolean;
            // Strings and keys: their bytes in _strings.
            struct {
                std::uint32_t offset;
                std::uint32_t length;
            } text;
            // Objects and arrays: the index just past their last token.
            std::uint32_t end;
        };
        Kind kind;
    };

    std::vector<Token> _tokens;
    std::string _strings;
};

// One value inside JsonTokens; cheap to copy. The tokens must outlive it.
class JsonView {
public:
    bool isNull() const { return _token().kind == JsonTokens::Kind::null; }
    bool isObject() const { return _token().kind == JsonTokens::Kind::object; }
    bool isArray() const { return _token().kind == JsonTokens::Kind::array; }
    bool isString() const { return _token().kind == JsonTokens::Kind::string; }
    bool isBoolean() const { return _token().kind == JsonTokens::Kind::boolean; }
    // A JSON integer (3, not 3.0).
    bool isInteger() const {
        return _token().kind == JsonTokens::Kind::integer || _token().kind == JsonTokens::Kind::unsignedInteger;
    }
    bool isNumber() const { return isInteger() || _token().kind == JsonTokens::Kind::floating; }

    std::string_view string() const;
    bool boolean() const { return _token().boolean; }
    double number() const;
    // Nothing when the integer does not fit.
    std::optional<std::int64_t> integer() const;

    // The value of a key of an object (the last one when a key repeats, as a document reads it).
    std::optional<JsonView> member(std::string_view key) const;

    class Elements;
    // The elements of an array.
    Elements elements() const;
    std::size_t size() const;

private:
    friend class JsonTokens;
    JsonView(const JsonTokens* tokens, std::uint32_t index) : _tokens(tokens), _index(index) {}
    const JsonTokens::Token& _token() const { return _tokens->_tokens[_index]; }
    // The index just past this value.
    std::uint32_t _next() const;

    const JsonTokens* _tokens;
    std::uint32_t _index;
};

class JsonView::Elements {
public:
    class iterator {
    public:
        JsonView operator*() const { return JsonView(_tokens, _index); }
        iterator& operator++() {
            _index = JsonView(_tokens, _index)._next();
            return *this;
        }
        bool operator==(const iterator& other) const { return _index == other._index; }

    private:
        friend class Elements;
        iterator(const JsonTokens* tokens, std::uint32_t index) : _tokens(tokens), _index(index) {}
        const JsonTokens* _tokens;
        std::uint32_t _index;
    };

    iterator begin() const { return iterator(_tokens, _begin); }
    iterator end() const { return iterator(_tokens, _end); }

private:
    friend class JsonView;
    Elements(const JsonTokens* tokens, std::uint32_t begin, std::uint32_t end)
        : _tokens(tokens), _begin(begin), _end(end) {}
    const JsonTokens* _tokens;
    std::uint32_t _begin;
    std::uint32_t _end;
};

}  // namespace velorin
