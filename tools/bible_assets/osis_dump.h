#pragma once
// Reader of a SWORD module exported with mod2imp: "$$$Genesis 1:1" key lines, each followed by the
// entry's OSIS markup.
#include <string>
#include <string_view>
#include <vector>

#include "bible_assets/english.h"

namespace velorin::assets {

struct OsisEntry {
    std::string text;                    // plain verse text
    std::vector<std::string> headings;   // <title> and <speaker> that stand before the text
};

// Cleans one entry's markup: notes go with their content, markup goes and keeps its content,
// the KJV's pilcrows and stray USFM marks go, and nothing after the chapter's end mark counts.
OsisEntry convertOsisEntry(std::string_view markup);

// The 66 books of a dump; other books (the deuterocanon) and book introductions are left out.
// Titles of a chapter's introduction (verse 0) become headings of its verse 1.
EnglishBible parseModuleDump(std::string_view dump, const std::string& origin);

}  // namespace velorin::assets
