#pragma once
// Small text helpers shared by the converters (UTF-8 throughout).
#include <stdexcept>
#include <string>
#include <string_view>

namespace velorin::assets {

// A source that cannot be converted; the message names the file and, where known, the line.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Every run of ASCII whitespace becomes one blank; the ends are kept.
std::string collapseWhitespace(std::string_view text);

std::string_view trim(std::string_view text);

// Collapsed and trimmed.
std::string normalizeText(std::string_view text);

// The code point that starts at `pos` (U+FFFD for a malformed sequence); `length` gets its byte count.
char32_t codePointAt(std::string_view text, std::size_t pos, std::size_t* length = nullptr);

// Letters and digits of the scripts the sources use; punctuation such as quotes and dashes is not.
bool isLetterOrDigit(char32_t c);

// Punctuation that closes what stands before it: ? ! . , ; : ) ] and the closing quotes.
bool isClosingPunctuation(char32_t c);

bool startsWith(std::string_view text, std::string_view prefix);

}  // namespace velorin::assets
