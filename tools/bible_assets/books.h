#pragma once
// The 66 books of the Protestant canon with the names and counts the converters need.
#include <span>
#include <string>
#include <string_view>

namespace velorin::assets {

struct BookInfo {
    std::string_view code;          // upper-case USFM code, "1SA"
    std::string_view id;            // lower-case book id, "1sa"
    int order;                      // 1-based canonical position
    int chapterCount;
    std::string_view englishShort;
    std::string_view englishLong;
    std::string_view mongolianShort;
    std::string_view mongolianLong;
    std::string_view swordName;     // book name in the key lines of a mod2imp dump
};

// All 66 books in canonical order.
std::span<const BookInfo> canonBooks();

// The book with this upper-case USFM code, or nullptr.
const BookInfo* bookByCode(std::string_view code);

// The book whose mod2imp key name this is ("I Samuel"), or nullptr (also for the deuterocanon).
const BookInfo* bookBySwordName(std::string_view name);

}  // namespace velorin::assets
