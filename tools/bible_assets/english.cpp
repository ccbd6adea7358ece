/*
 * Builds everything the English editions need: the three edition records, the conversion of parsed
 * USFM books into EnglishBible maps, the bundle and catalog JSON written for each edition, and the
 * summary counts. englishFromUsfm fills the maps for the USFM source, and bundleJson and
 * countEnglish read them. catalogJson uses only the edition and the book table.
 */
#include "bible_assets/english.h"

#include "bible_assets/books.h"

namespace velorin::assets {

// A function-local static is initialized once, and C++ makes that initialization thread-safe. This
// matters because run calls these functions from parallel jobs.
const EnglishEdition& bsbEdition() {
    static const EnglishEdition edition{
        "bsb",
        "BSB",
        "Berean Standard Bible",
        "The Holy Bible, Berean Standard Bible, BSB is produced in cooperation with Bible Hub, Discovery Bible, "
        "OpenBible.com, and the Berean Bible Translation Committee. This text of God's Word has been dedicated to "
        "the public domain.",
        "Public Domain",
        "https://creativecommons.org/publicdomain/zero/1.0/",
        "https://berean.bible/",
    };
    return edition;
}

const EnglishEdition& webEdition() {
    static const EnglishEdition edition{
        "web",
        "WEB",
        "World English Bible",
        "The World English Bible is in the public domain. \u201CWorld English Bible\u201D is a trademark of eBible.org.",
        "Public Domain",
        "https://ebible.org/web/",
        "https://worldenglish.bible/",
    };
    return edition;
}

const EnglishEdition& kjvEdition() {
    static const EnglishEdition edition{
        "kjv",
        "KJV",
        "King James Version",
        "The King James Version is in the public domain, except in the United Kingdom, where it is under Crown "
        "copyright (royal letters patent).",
        "Public Domain",
        "https://ebible.org/kjv/",
        "https://ebible.org/",
    };
    return edition;
}

EnglishBible englishFromUsfm(const std::vector<UsfmBook>& books) {
    EnglishBible bible;
    for (const auto& book : books) {
        // operator[] creates the book entry even when none of its verses survive; countEnglish
        // does not count such empty books.
        auto& chapters = bible.books[book.code];
        bible.droppedHeadings += book.droppedHeadings;
        for (const auto& chapter : book.chapters) {
            auto& out = chapters[chapter.number];
            for (const auto& verse : chapter.verses) {
                // Labels that verseRange cannot parse are skipped together with their headings and
                // text. A bridge such as "1-2" is filed entirely under its first verse, 1.
                const auto range = verseRange(verse.label);
                if (!range) continue;
                const int key = range->first;
                for (const auto& heading : verse.headings) {
                    // Headings of type "r" or "mr" and empty headings are skipped; all others
                    // stand before this verse's number.
                    if (heading.type == "r" || heading.type == "mr" || heading.text.empty()) continue;
                    out.headings.emplace_back(key, heading.text);
                }
                // The label is kept only when the range spans more than one verse, so "1-2" is
                // stored as bridges[1] = "1-2".
                if (range->last != range->first) out.bridges[key] = verse.label;
                const auto text = plainText(verse);
                if (text.empty()) continue;
                auto& stored = out.verses[key];
                // A second entry with the same first verse is appended after a single space rather
                // than overwriting. Two entries for verse 5 reading "A" and "B" become "A B".
                stored += (stored.empty() ? "" : " ") + text;
            }
        }
    }
    return bible;
}

nlohmann::ordered_json bundleJson(const EnglishBible& bible, const EnglishEdition& edition) {
    nlohmann::ordered_json chapters = nlohmann::ordered_json::object();
    nlohmann::ordered_json headings = nlohmann::ordered_json::object();
    nlohmann::ordered_json bridges = nlohmann::ordered_json::object();
    for (const auto& info : canonBooks()) {
        const auto book = bible.books.find(std::string(info.code));
        // Books missing from the bible are skipped. Walking the canon rather than the map puts GEN
        // before EXO even though the map sorts codes alphabetically.
        if (book == bible.books.end()) continue;
        for (const auto& [number, chapter] : book->second) {
            // Keys look like "GEN_1". The int-keyed map puts chapter 2 before chapter 10, and the
            // verse loop below keeps 9 before 10 even though the JSON keys are strings.
            const auto key = std::string(info.code) + "_" + std::to_string(number);
            auto& verses = chapters[key] = nlohmann::ordered_json::object();
            for (const auto& [verse, text] : chapter.verses) verses[std::to_string(verse)] = text;
            if (!chapter.headings.empty()) {
                auto& list = headings[key] = nlohmann::ordered_json::array();
                // Each heading becomes a two-element array [verse, text], in reading order.
                for (const auto& [verse, text] : chapter.headings) list.push_back({verse, text});
            }
            if (!chapter.bridges.empty()) {
                auto& labels = bridges[key] = nlohmann::ordered_json::object();
                for (const auto& [verse, label] : chapter.bridges) labels[std::to_string(verse)] = label;
            }
        }
    }
    nlohmann::ordered_json bundle;
    bundle["title"] = edition.title;
    bundle["copyright"] = edition.copyright;
    bundle["license"] = edition.license;
    bundle["licenseUrl"] = edition.licenseUrl;
    bundle["website"] = edition.website;
    bundle["chapters"] = std::move(chapters);
    // The headings and bridges keys are left out of the bundle entirely when there are none.
    if (!headings.empty()) bundle["headings"] = std::move(headings);
    if (!bridges.empty()) bundle["bridges"] = std::move(bridges);
    return bundle;
}

// Lists all 66 books whether or not this edition's text contains them.
nlohmann::ordered_json catalogJson(const EnglishEdition& edition) {
    nlohmann::ordered_json books = nlohmann::ordered_json::object();
    for (const auto& info : canonBooks()) {
        books[std::string(info.code)] = {std::string(info.englishShort), std::string(info.englishLong)};
    }
    nlohmann::ordered_json catalog;
    catalog["shortTitle"] = edition.shortTitle;
    catalog["books"] = std::move(books);
    return catalog;
}

EnglishCounts countEnglish(const EnglishBible& bible) {
    EnglishCounts counts;
    for (const auto& [code, chapters] : bible.books) {
        // A book counts only if it has a chapter. Every chapter counts even with no verses, and
        // verses count only when they have text.
        if (!chapters.empty()) ++counts.books;
        for (const auto& [number, chapter] : chapters) {
            ++counts.chapters;
            counts.verses += static_cast<int>(chapter.verses.size());
            counts.headings += static_cast<int>(chapter.headings.size());
        }
    }
    return counts;
}

}  // namespace velorin::assets
