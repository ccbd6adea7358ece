#pragma once
// The Mongolian translation "qtz": an index of all 66 books and one JSON file per converted chapter.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bible_assets/usfm.h"

namespace velorin::assets {

// The statements the index carries; they come with the USFM files (translation.json beside them),
// so the bundled sample and a deployment's licensed text each say what they are.
struct MongolianEdition {
    std::string version;
    std::string name;
    std::string nameLocal;
    std::string copyright;
    nlohmann::ordered_json license;   // type, note, validFrom, validTo; url and publisherUrl optional
};

MongolianEdition parseMongolianEdition(const std::string& json, const std::string& origin);

struct MongolianStats {
    int verseCount = 0;        // verses with text; a bridge 1-2 counts two
    int bookCount = 0;         // books with at least one chapter
    int chapterCount = 0;
    int footnoteCount = 0;
    int crossRefCount = 0;
    int verseMarkerCount = 0;  // \v markers in the source
};

// Checks the books against the canon (known code, each once, chapter numbers within the book) and counts.
MongolianStats checkAndCount(const std::vector<UsfmBook>& books);

nlohmann::ordered_json chapterJson(const Chapter& chapter);

// All 66 books in canonical order, with the converted books' introductions.
nlohmann::ordered_json indexJson(const MongolianEdition& edition, const std::vector<UsfmBook>& books,
                                 const MongolianStats& stats);

// Writes <bibleDir>/index.json and <bibleDir>/<book id>/<chapter>.json, removing chapter files of
// earlier runs first.
MongolianStats writeMongolian(const std::vector<UsfmBook>& books, const MongolianEdition& edition,
                              const std::filesystem::path& bibleDir);

}  // namespace velorin::assets
