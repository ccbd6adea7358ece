/*
 * UTF-8 helpers for the converters: whitespace collapsing and trimming that treat only ASCII
 * whitespace as blank, decoding of a single code point, and coarse classification of code points
 * for spacing decisions around notes.
 */
#include "bible_assets/text.h"

namespace velorin::assets {

// Works on bytes, so a no-break space or any other non-ASCII space stays as text. For example, "a
// \t\n b" becomes "a b".
std::string collapseWhitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inSpace = false;
    for (char c : text) {
        if (isSpace(c)) {
            if (!inSpace) out.push_back(' ');
            inSpace = true;
        } else {
            out.push_back(c);
            inSpace = false;
        }
    }
    return out;
}

// Returns a view into text, so text must outlive the result.
std::string_view trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The copy into std::string is needed because trim returns a view into the temporary that
// collapseWhitespace produced.
std::string normalizeText(std::string_view text) { return std::string(trim(collapseWhitespace(text))); }

// The lead byte's high bits give the sequence length, and each continuation byte must match
// 10xxxxxx. A stray continuation byte, a lead of 0xF8 or above, a truncated sequence or a bad
// continuation gives U+FFFD with length 1. For example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9 with
// length 2.
char32_t codePointAt(std::string_view text, std::size_t pos, std::size_t* length) {
    auto fail = [&]() {
        if (length) *length = 1;
        return char32_t{0xFFFD};
    };
    if (pos >= text.size()) return fail();
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t count = 0;
    char32_t cp = 0;
    if (lead < 0x80) {
        if (length) *length = 1;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        count = 2;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4;
        cp = lead & 0x07;
    } else {
        return fail();
    }
    if (pos + count > text.size()) return fail();
    for (std::size_t i = 1; i < count; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) return fail();
        cp = (cp << 6) | (next & 0x3F);
    }
    if (length) *length = count;
    return cp;
}

// Code points 0x80–0xBF and 0x2000–0x303F count as not letters; among ASCII, only the 62
// alphanumerics count.
bool isLetterOrDigit(char32_t c) {
    if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (c == 0xD7 || c == 0xF7) return false;              // multiplication and division signs
    if (c >= 0xC0 && c < 0x2000) return true;              // Latin, Greek, Cyrillic, Hebrew ...
    return c >= 0x3040 && c != 0xFFFD;                     // CJK and Hangul; not the punctuation blocks
}

bool isClosingPunctuation(char32_t c) {
    switch (c) {
        case '?': case '!': case '.': case ',': case ';': case ':': case ')': case ']':
        case 0x2019: case 0x201D: case 0xBB:
            return true;
        default:
            return false;
    }
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace velorin::assets
