/*
 * Converts a mod2imp text export of a SWORD module into plain verse texts with headings.
 * parseModuleDump splits the dump at "$$$" key lines, resolves each key to book, chapter and
 * verse, and passes each entry's markup to convertOsisEntry. That function cuts the markup at the
 * chapter end mark and walks it with a hand-written tag reader rather than an XML parser: notes
 * are skipped with their content, titles and speakers become headings, word-separating elements
 * become blanks, and entities are decoded. cleanText then drops pilcrows and leftover backslash
 * marks and normalizes the blanks. Titles from verse-0 entries wait in a map until verse 1 of the
 * same chapter arrives.
 */
#include "bible_assets/osis_dump.h"

#include <charconv>
#include <map>

#include "bible_assets/books.h"
#include "bible_assets/text.h"

namespace velorin::assets {
namespace {

// Elements that separate words (lines, line groups, paragraphs): they become a blank.
bool separatesWords(std::string_view name) {
    // Names are compared exactly. A single blank is enough because cleanText later collapses runs
    // of blanks; without it "<l>one</l><l>two</l>" would read "onetwo".
    return name == "l" || name == "lb" || name == "lg" || name == "div" || name == "p" || name == "milestone" ||
           name == "list" || name == "item" || name == "chapter" || name == "verse" || name == "row" ||
           name == "cell" || name == "table" || name == "head";
}

// name is a view into the markup and is valid only while that markup lives. Attributes are never
// read.
struct Tag {
    std::string_view name;
    bool closing = false;
    bool empty = false;    // <lb/>
    std::size_t end = 0;   // index after '>'
};

// Reads from the '<' at `at` up to the next '>'. It returns false when no '>' follows or the name
// is empty, and the caller then keeps the '<' as text. For example, "<lb/>" gives name "lb" with
// empty set, and "</p>" gives name "p" with closing set.
bool parseTag(std::string_view markup, std::size_t at, Tag& tag) {
    const auto close = markup.find('>', at);
    if (close == std::string_view::npos) return false;
    auto body = markup.substr(at + 1, close - at - 1);
    tag.closing = !body.empty() && body.front() == '/';
    if (tag.closing) body.remove_prefix(1);
    tag.empty = !body.empty() && body.back() == '/';
    std::size_t n = 0;
    while (n < body.size() && !isSpace(body[n]) && body[n] != '/') ++n;
    tag.name = body.substr(0, n);
    tag.end = close + 1;
    return !tag.name.empty();
}

// Index after the element that opened before `from`, honouring nested elements of the same name.
std::size_t skipElement(std::string_view markup, std::size_t from, std::string_view name) {
    // Depth starts at 1 for the opening tag already read. Each nested opening tag of the same name
    // adds 1, each closing tag subtracts 1, and self-closing ones count neither. Unreadable or
    // unterminated markup makes the skip run to the end, so the rest of the entry is dropped.
    int depth = 1;
    std::size_t i = from;
    while (depth > 0) {
        i = markup.find('<', i);
        if (i == std::string_view::npos) return markup.size();
        Tag tag;
        if (!parseTag(markup, i, tag)) return markup.size();
        if (tag.name == name && !tag.empty) depth += tag.closing ? -1 : 1;
        i = tag.end;
    }
    return i;
}

// &amp; and the like, and numeric references; an unknown entity stays as written.
std::size_t decodeEntity(std::string_view markup, std::size_t at, std::string& out) {
    // `at` points at '&'. The function appends the decoded UTF-8 to out and returns where scanning
    // continues. A ';' more than 10 bytes away is not taken as the entity's end, so a lone '&'
    // does not swallow text up to a distant semicolon.
    const auto semicolon = markup.find(';', at);
    if (semicolon == std::string_view::npos || semicolon - at > 10) {
        out.push_back('&');
        return at + 1;
    }
    const auto name = markup.substr(at + 1, semicolon - at - 1);
    char32_t cp = 0;
    if (name == "amp") cp = '&';
    else if (name == "lt") cp = '<';
    else if (name == "gt") cp = '>';
    else if (name == "quot") cp = '"';
    else if (name == "apos") cp = '\'';
    else if (name.size() > 1 && name[0] == '#') {
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const auto digits = name.substr(hex ? 2 : 1);
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, hex ? 16 : 10);
        // Trailing junk ("&#12a;"), zero, out-of-range values or overflow leave cp at 0, which
        // falls through to a literal '&'. For example, "&#x3B1;" reads the hex digits "3B1" as
        // 945, which is below 0x800 and so becomes the two bytes 0xCE 0xB1.
        if (ec == std::errc{} && end == digits.data() + digits.size() && value > 0 && value < 0x110000) cp = value;
    }
    if (cp == 0) {
        out.push_back('&');
        return at + 1;
    }
    // Standard UTF-8: 1, 2, 3 or 4 bytes depending on the code point's range.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    return semicolon + 1;
}

// Pilcrows open many KJV verses, and marks such as \nd and \+nd* survived the module's import.
std::string cleanText(std::string_view raw) {
    // Removes each two-byte U+00B6 and each backslash followed by an optional '+', one or more
    // lowercase letters or digits, and an optional '*'. A backslash with no such name is kept. For
    // example, "\+nd LORD\+nd*" leaves " LORD", which normalizeText trims to "LORD".
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        if (raw.compare(i, 2, "\xC2\xB6") == 0) {
            i += 2;
            continue;
        }
        if (raw[i] == '\\') {
            std::size_t j = i + 1;
            if (j < raw.size() && raw[j] == '+') ++j;
            const std::size_t nameStart = j;
            while (j < raw.size() && ((raw[j] >= 'a' && raw[j] <= 'z') || (raw[j] >= '0' && raw[j] <= '9'))) ++j;
            if (j > nameStart) {
                if (j < raw.size() && raw[j] == '*') ++j;
                i = j;
                continue;
            }
        }
        out.push_back(raw[i++]);
    }
    return normalizeText(out);
}

// headings is null for a nested title scan, so titles inside a title merge into its text. sawText
// turns true at the first non-blank character; headings after that are dropped. afterNote marks
// that a note was just skipped.
struct Scan {
    std::string text;
    std::vector<std::string>* headings = nullptr;  // none inside a title
    bool sawText = false;
    bool afterNote = false;
};

// A '<' that does not form a tag stays as text. A title or speaker is scanned recursively into a
// fresh Scan and kept as a heading only before any visible text; if it comes later, its content is
// lost entirely. Every other tag disappears and leaves its content, and word-separating ones add a
// blank.
void scanMarkup(std::string_view markup, Scan& scan) {
    std::size_t i = 0;
    while (i < markup.size()) {
        const char c = markup[i];
        if (c == '<') {
            Tag tag;
            if (!parseTag(markup, i, tag)) {
                scan.text.push_back(c);
                ++i;
                continue;
            }
            if (tag.name == "note" && !tag.closing && !tag.empty) {
                i = skipElement(markup, tag.end, "note");
                scan.afterNote = true;
                continue;
            }
            if ((tag.name == "title" || tag.name == "speaker") && !tag.closing && !tag.empty) {
                const auto after = skipElement(markup, tag.end, tag.name);
                // closeTag is the '<' of the matching end tag, found by searching back from
                // `after`, so the inner scan sees only the element's content.
                const auto closeTag = markup.rfind('<', after - 1);
                Scan inner;
                scanMarkup(markup.substr(tag.end, closeTag - tag.end), inner);
                auto heading = cleanText(inner.text);
                if (scan.headings && !scan.sawText && !heading.empty()) scan.headings->push_back(std::move(heading));
                i = after;
                continue;
            }
            if (separatesWords(tag.name)) {
                scan.text.push_back(' ');
                scan.afterNote = false;
            }
            i = tag.end;
            continue;
        }
        // Text is consumed one code point, or one entity, at a time, so the check after a note
        // sees exactly the first character that follows it.
        std::string piece;
        if (c == '&') {
            i = decodeEntity(markup, i, piece);
        } else {
            std::size_t length = 1;
            // For a malformed byte codePointAt reports length 1, so the byte is copied on its own
            // and the scan always advances.
            codePointAt(markup, i, &length);
            piece.assign(markup.substr(i, length));
            i += length;
        }
        // A blank piece leaves afterNote set. So in "God<note/> created" the blank is already
        // there and nothing is added, while before '?' the trailing blanks are removed.
        if (scan.afterNote) {
            const auto next = codePointAt(piece, 0);
            if (isLetterOrDigit(next) && !scan.text.empty() && !isSpace(scan.text.back())) {
                scan.text.push_back(' ');  // "God<note>…</note>created": the note stood between two words
            } else if (isClosingPunctuation(next)) {
                while (!scan.text.empty() && isSpace(scan.text.back())) scan.text.pop_back();  // "coins <note/>?"
            }
        }
        // piece is never empty: decodeEntity appends at least '&', and a code point is at least
        // one byte.
        if (!isSpace(piece.front())) {
            scan.afterNote = false;
            scan.sawText = true;
        }
        scan.text += piece;
    }
}

// book stays null when bookBySwordName does not know the name, for example for books outside the
// 66.
struct Key {
    const BookInfo* book = nullptr;
    int chapter = 0;
    int verse = 0;
};

// Splits at the last space, so a name containing spaces, as in "1 Samuel 3:4", stays whole. Both
// numbers must consist of digits only. "Genesis" or "Genesis 1" returns false; an unknown book
// name still returns true with book null.
bool parseKey(std::string_view key, Key& out) {
    const auto space = key.rfind(' ');
    if (space == std::string_view::npos) return false;
    const auto ref = key.substr(space + 1);
    const auto colon = ref.find(':');
    if (colon == std::string_view::npos) return false;
    auto number = [](std::string_view text, int& value) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        return ec == std::errc{} && end == text.data() + text.size();
    };
    if (!number(ref.substr(0, colon), out.chapter) || !number(ref.substr(colon + 1), out.verse)) return false;
    out.book = bookBySwordName(key.substr(0, space));
    return true;
}

}  // namespace

// Only headings that stand before the entry's first visible text are collected, and the text is
// normalized once after the whole scan.
OsisEntry convertOsisEntry(std::string_view markup) {
    // The KJV appends Paul's subscriptions and the WEB its glossary after the chapter's end.
    const auto end = markup.find("<chapter eID=");
    if (end != std::string_view::npos) markup = markup.substr(0, end);
    OsisEntry entry;
    Scan scan;
    scan.headings = &entry.headings;
    scanMarkup(markup, scan);
    entry.text = cleanText(scan.text);
    return entry;
}

// Entries whose key has no known book or has chapter 0 are skipped and not counted. Verse-0 titles
// come before verse 1's own headings. Titles that never meet a verse 1 are added to
// droppedHeadings.
EnglishBible parseModuleDump(std::string_view dump, const std::string& origin) {
    EnglishBible bible;
    std::map<std::pair<std::string_view, int>, std::vector<std::string>> introTitles;
    int entries = 0;

    auto flush = [&](std::string_view keyLine, std::string_view markup) {
        Key key;
        if (!parseKey(keyLine, key) || !key.book || key.chapter == 0) return;  // module and book headers
        ++entries;
        auto& chapter = bible.books[std::string(key.book->code)][key.chapter];
        auto entry = convertOsisEntry(markup);
        if (key.verse == 0) {
            auto& titles = introTitles[{key.book->code, key.chapter}];
            titles.insert(titles.end(), entry.headings.begin(), entry.headings.end());
            return;
        }
        if (key.verse == 1) {
            auto intro = introTitles.find({key.book->code, key.chapter});
            if (intro != introTitles.end()) {
                // Each title becomes a heading of verse 1; the map entry is erased, so it is
                // neither reused nor counted as dropped.
                for (auto& title : intro->second) chapter.headings.emplace_back(1, std::move(title));
                introTitles.erase(intro);
            }
        }
        for (auto& heading : entry.headings) chapter.headings.emplace_back(key.verse, std::move(heading));
        if (entry.text.empty()) return;
        auto& stored = chapter.verses[key.verse];
        // When a key appears twice, the second text is joined to the first with one blank.
        stored += (stored.empty() ? "" : " ") + entry.text;
    };

    std::string_view keyLine;
    std::size_t markupStart = std::string_view::npos;
    std::size_t pos = 0;
    // Only lines that begin with "$$$" are key lines; every other line belongs to the markup that
    // runs from after the current key line up to the next one. Lines before the first key line are
    // ignored, because markupStart is still npos.
    while (pos < dump.size()) {
        auto lineEnd = dump.find('\n', pos);
        if (lineEnd == std::string_view::npos) lineEnd = dump.size();
        if (dump.compare(pos, 3, "$$$") == 0) {
            if (markupStart != std::string_view::npos) flush(keyLine, dump.substr(markupStart, pos - markupStart));
            keyLine = trim(dump.substr(pos + 3, lineEnd - pos - 3));
            // min handles a key line at the very end with no newline: the markup view then starts
            // at the end and is empty.
            markupStart = std::min(lineEnd + 1, dump.size());
        }
        pos = lineEnd + 1;
    }
    // The last entry has no following key line to trigger its flush, so it is flushed here.
    if (markupStart != std::string_view::npos) flush(keyLine, dump.substr(markupStart));

    for (const auto& [chapter, titles] : introTitles) bible.droppedHeadings += static_cast<int>(titles.size());
    // entries counts only keys with a known book and a nonzero chapter, so a dump containing only
    // other books also fails here.
    if (entries == 0) throw ConversionError(origin + ": no verses of the 66 books (is this a mod2imp dump?)");
    return bible;
}

}  // namespace velorin::assets
