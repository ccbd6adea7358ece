#pragma once
// An English translation as the app's bundle holds it: plain verse texts, headings and bridge labels.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bible_assets/usfm.h"

namespace velorin::assets {

struct EnglishChapter {
    std::map<int, std::string> verses;                    // verse number -> text; only verses with text
    std::vector<std::pair<int, std::string>> headings;    // (verse number, heading) in reading order
    std::map<int, std::string> bridges;                   // verse number -> label such as "1-2"
};

struct EnglishBible {
    std::map<std::string, std::map<int, EnglishChapter>> books;  // USFM code -> chapter number -> chapter
    int droppedHeadings = 0;                                      // headings that had no verse to stand before
};

// What the bundle and the catalog entry say about the edition.
struct EnglishEdition {
    std::string id;           // "bsb": folder and file name
    std::string shortTitle;   // "BSB"
    std::string title;
    std::string copyright;
    std::string license;
    std::string licenseUrl;
    std::string website;
};

const EnglishEdition& bsbEdition();
const EnglishEdition& webEdition();
const EnglishEdition& kjvEdition();

// Section headings, Psalm titles and the like become headings; parallel-passage lines do not.
EnglishBible englishFromUsfm(const std::vector<UsfmBook>& books);

// Chapters in canonical order, verses in numeric order.
nlohmann::ordered_json bundleJson(const EnglishBible& bible, const EnglishEdition& edition);

nlohmann::ordered_json catalogJson(const EnglishEdition& edition);

struct EnglishCounts {
    int books = 0;
    int chapters = 0;
    int verses = 0;
    int headings = 0;
};

EnglishCounts countEnglish(const EnglishBible& bible);

}  // namespace velorin::assets
