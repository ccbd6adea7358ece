/*
 * Streams a translation bundle, raw or gzip, through a Scanner that follows strings and bracket
 * nesting. Inside the top-level "chapters" object it cuts out each member's key and raw value
 * text. When a comma or closing brace at depth 2 ends a value, the Scanner passes the key and the
 * trimmed value to the visitor. The visitor returns false to stop the scan. plainChapter uses this
 * to find one chapter's key and parse only that value, not the whole bundle.
 */
#include "services/english_stream.h"

#include <simdjson.h>

#include <cstring>
#include <limits>
#include <string>

#include "models/asset_json.h"
#include "models/json_document.h"
#include "services/bible_assets.h"

namespace velorin::english_stream {

namespace {

[[noreturn]] void failBundle(const QString& what, const char* why) {
    throw BibleFormatError(what.toStdString() + ": " + why);
}

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Follows the nesting of the JSON text as it arrives and cuts out the members of the top-level
// "chapters" object. Keeps only what the member being read needs.
class Scanner {
public:
    Scanner(const QString& what, const Visit& visit) : _what(what), _visit(visit) {}

    // False once the visitor asked to stop.
    bool feed(std::string_view chunk) {
        // A single feed may end in the middle of a string or a value, so the scan keeps its state
        // between chunks.
        _buf.append(chunk);
        const bool more = _scan();
        // Drop what no later member needs.
        size_t keep = _pos;
        // Bytes from an open value or string are kept. For example, with 100 bytes buffered, _pos
        // at 100 and a value open at 40, the first 40 bytes are erased, _pos becomes 60 and
        // _valueStart becomes 0.
        if (_valueOpen) keep = std::min(keep, _valueStart);
        if (_inString) keep = std::min(keep, _stringStart);
        if (keep > 0) {
            _buf.erase(0, keep);
            _pos -= keep;
            if (_valueOpen) _valueStart -= keep;
            if (_inString) _stringStart -= keep;
        }
        return more;
    }

    // Empty input never started, so it fails as "not an object". finish is skipped when the
    // visitor stopped early.
    void finish() const {
        if (!_started) failBundle(_what, "the top level is not an object");
        if (!_ended || _inString) failBundle(_what, "malformed JSON: the text ends early");
        if (!_chaptersSeen) assetjson::fail("chapters", "is missing");
    }

private:
    bool _scan() {
        const char* data = _buf.data();
        const size_t size = _buf.size();
        while (_pos < size) {
            if (_inString) {
                const void* quote = std::memchr(data + _pos, '"', size - _pos);
                // No closing quote yet, so the scan waits for the next chunk with the string still
                // open.
                if (!quote) {
                    _pos = size;
                    return true;
                }
                const size_t at = static_cast<size_t>(static_cast<const char*>(quote) - data);
                // A quote after an odd number of backslashes belongs to the text.
                size_t slashes = 0;
                while (at - slashes > _stringStart + 1 && data[at - slashes - 1] == '\\') ++slashes;
                _pos = at + 1;
                if (slashes % 2 == 0) {
                    _inString = false;
                    _stringEnded(std::string_view(data + _stringStart + 1, at - _stringStart - 1));
                }
                // An escaped quote leaves the string open, and the search goes on after it.
                continue;
            }
            const char c = data[_pos];
            if (isSpace(c)) {
                ++_pos;
                continue;
            }
            if (_ended) failBundle(_what, "malformed JSON: text after the top level");
            if (!_started) {
                if (c != '{') failBundle(_what, "the top level is not an object");
                _started = true;
                _open.push_back('{');
                _depth = 1;
                _expectKey = true;
                ++_pos;
                continue;
            }
            if (_awaitChapters) {
                // The character after "chapters": must open an object. _depth is set directly and
                // _pos is advanced here, so this '{' does not pass through the switch a second
                // time.
                _awaitChapters = false;
                if (c != '{') assetjson::fail("chapters", "is not an object");
                _inChapters = true;
                _chaptersSeen = true;
                _open.push_back('{');
                _depth = 2;
                _expectKey = true;
                ++_pos;
                continue;
            }
            // Commas and braces inside a chapter's value sit at depth 3 or deeper, and those
            // inside strings are consumed by the string branch. So only the end of the member
            // itself reaches this test. The closing brace of "chapters" ends its last value here
            // and then closes the object in the switch.
            if (_inChapters && _depth == 2 && _valueOpen && (c == ',' || c == '}')) {
                std::string_view value(data + _valueStart, _pos - _valueStart);
                while (!value.empty() && isSpace(value.front())) value.remove_prefix(1);
                while (!value.empty() && isSpace(value.back())) value.remove_suffix(1);
                _valueOpen = false;
                // Stopping returns at once, with _pos still on the comma or brace.
                if (!_visit(_key, value)) return false;
            }
            switch (c) {
            case '"':
                _inString = true;
                _stringStart = _pos;
                break;
            case '{':
            case '[':
                _open.push_back(c);
                ++_depth;
                break;
            case '}':
            case ']':
                if (_open.empty() || _open.back() != (c == '}' ? '{' : '['))
                    failBundle(_what, "malformed JSON: brackets do not match");
                _open.pop_back();
                if (_depth == 2 && _inChapters) _inChapters = false;
                if (--_depth == 0) _ended = true;
                break;
            case ',':
                // A comma at depth 1 or 2 separates members, so the next string is a key. Commas
                // deeper in are inside values.
                if (_depth <= 2) _expectKey = true;
                break;
            case ':':
                // Only the first "chapters" member is followed; a repeated one is scanned as an
                // ordinary value and never visited.
                if (_depth == 1 && _topKey == "chapters" && !_chaptersSeen) _awaitChapters = true;
                if (_depth == 2 && _inChapters) {
                    _valueOpen = true;
                    _valueStart = _pos + 1;
                }
                break;
            default:
                break;
            }
            ++_pos;
        }
        return true;
    }

    void _stringEnded(std::string_view raw) {
        // Strings that are not keys, such as values, are skipped here.
        if (!_expectKey) return;
        _expectKey = false;
        if (_depth == 1) {
            // A top-level key is unescaped so that an escaped spelling of "chapters" still
            // matches. A chapter key stays raw, and the visitor unescapes it when needed.
            _topKey = raw.find('\\') == std::string_view::npos ? std::string(raw) : unescapedKey(raw);
        } else if (_depth == 2 && _inChapters) {
            _key.assign(raw);
        }
    }

    const QString& _what;
    const Visit& _visit;
    std::string _buf;
    size_t _pos = 0;
    int _depth = 0;
    std::string _open;  // the brackets open, outermost first
    bool _started = false, _ended = false;
    bool _inString = false;
    size_t _stringStart = 0;
    bool _expectKey = false;
    std::string _topKey;
    bool _awaitChapters = false, _inChapters = false, _chaptersSeen = false;
    std::string _key;
    bool _valueOpen = false;
    size_t _valueStart = 0;
};

}  // namespace

std::string unescapedKey(std::string_view raw) {
    const std::string quoted = "\"" + std::string(raw) + "\"";
    simdjson::dom::parser parser;
    std::string_view key;
    if (parser.parse(quoted).get(key) != simdjson::SUCCESS)
        throw BibleFormatError("\"" + std::string(raw) + "\" is not a valid key");
    return std::string(key);
}

void forEachChapter(QByteArrayView bytes, const QString& what, const Visit& visit) {
    Scanner scanner(what, visit);
    // The two standard gzip magic bytes select decompression; any other input is scanned as plain
    // text.
    const bool gzip = bytes.size() > 2 && uchar(bytes[0]) == 0x1F && uchar(bytes[1]) == 0x8B;
    if (!gzip) {
        if (scanner.feed(std::string_view(bytes.data(), size_t(bytes.size())))) scanner.finish();
        return;
    }
    bool whole = true;
    // whole keeps the last feed's answer, so finish runs only when the scan was not stopped by the
    // visitor.
    gunzipPieces(bytes, what, [&](std::string_view piece) { return whole = scanner.feed(piece); });
    if (whole) scanner.finish();
}

Chapter plainChapter(QByteArrayView bytes, const QString& bookCode, int number, const QString& what) {
    // The member wanted is "<bookCode>_<number>"; for example, "JHN" with 3 gives "JHN_3".
    const std::string wanted = (bookCode + QLatin1Char('_') + QString::number(number)).toStdString();
    Chapter chapter;
    chapter.number = number;
    forEachChapter(bytes, what, [&](std::string_view key, std::string_view value) {
        // Keys without a backslash are compared raw, so unescaping runs only for escaped keys.
        const bool match = key.find('\\') == std::string_view::npos ? key == wanted : unescapedKey(key) == wanted;
        if (!match) return true;
        if (value.empty() || value.front() != '{') assetjson::fail(wanted, "is not an object");
        const auto verses = JsonDocument::parse(QByteArrayView(value.data(), qsizetype(value.size())), what);
        chapter = buildPlainChapter(*verses, number);
        return false;
    });
    // If no member matches, the chapter carries only its number and otherwise keeps its default
    // contents.
    return chapter;
}

}  // namespace velorin::english_stream
