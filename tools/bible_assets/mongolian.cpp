/*
 * Turns parsed USFM books and an edition description into the reader's JSON assets: one file per
 * chapter plus one index. parseMongolianEdition reads the edition statements, checkAndCount checks
 * the books against the canon and totals the statistics, and chapterJson and indexJson build the
 * JSON values. writeMongolian runs these in order and checks the books before it deletes or writes
 * anything, so a bad source leaves the earlier output in place. All JSON is nlohmann's
 * ordered_json, so keys come out in the order the code inserts them.
 */
#include "bible_assets/mongolian.h"

#include <set>

#include "bible_assets/books.h"
#include "bible_assets/io.h"
#include "bible_assets/text.h"

namespace velorin::assets {
namespace {

using Json = nlohmann::ordered_json;

// Throws when the key is missing or holds a number, null, array or object. `where` starts the
// message, so the user sees which file, or which license block, is at fault.
std::string requireText(const Json& object, const char* key, const std::string& where) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        throw ConversionError(where + ": \"" + key + "\" must be a text");
    }
    return found->get<std::string>();
}

// Each segment gets "type" and "text". A cross reference stores its Note::text under "reference"
// in the nested object, where a footnote uses "text".
Json segmentJson(const Segment& segment) {
    Json out;
    switch (segment.kind) {
        case SegmentKind::Text:
            out["type"] = "text";
            out["text"] = segment.text;
            break;
        case SegmentKind::Footnote:
            // Not reading text: the reader shows the caller as a mark that opens the note.
            out["type"] = "footnote";
            out["text"] = "";
            out["footnote"] = {{"caller", segment.note.caller}, {"text", segment.note.text}};
            break;
        case SegmentKind::CrossRef:
            out["type"] = "crossRef";
            out["text"] = "";
            out["crossRef"] = {{"caller", segment.note.caller}, {"reference", segment.note.text}};
            break;
    }
    return out;
}

}  // namespace

// nlohmann parse errors are rethrown as ConversionError prefixed with origin, so the tool reports
// a single error type. The four top-level texts and the four license texts are required.
MongolianEdition parseMongolianEdition(const std::string& json, const std::string& origin) {
    Json root;
    try {
        root = Json::parse(json);
    } catch (const nlohmann::json::exception& e) {
        throw ConversionError(origin + ": " + e.what());
    }
    if (!root.is_object()) throw ConversionError(origin + ": must be a JSON object");
    MongolianEdition edition;
    edition.version = requireText(root, "version", origin);
    edition.name = requireText(root, "name", origin);
    edition.nameLocal = requireText(root, "nameLocal", origin);
    edition.copyright = requireText(root, "copyright", origin);
    const auto license = root.find("license");
    if (license == root.end() || !license->is_object()) throw ConversionError(origin + ": \"license\" must be an object");
    // Rebuilding the license from an empty object keeps only the listed keys, in this fixed order,
    // whatever order or extra keys the source had.
    edition.license = Json::object();
    for (const char* key : {"type", "note", "validFrom", "validTo"}) {
        edition.license[key] = requireText(*license, key, origin + " license");
    }
    for (const char* key : {"url", "publisherUrl"}) {
        // A url that is present but not a string still throws; it is not skipped.
        if (license->contains(key)) edition.license[key] = requireText(*license, key, origin + " license");
    }
    return edition;
}

// Throws at the first problem: a code bookByCode does not know, a book listed twice, a chapter
// number outside 1..chapterCount of its book, or a chapter repeated within a book.
MongolianStats checkAndCount(const std::vector<UsfmBook>& books) {
    MongolianStats stats;
    std::set<std::string> seen;
    for (const auto& book : books) {
        const auto* info = bookByCode(book.code);
        if (!info) throw ConversionError("book " + book.code + " is not one of the 66 books");
        if (!seen.insert(book.code).second) throw ConversionError("book " + book.code + " appears twice");
        std::set<int> chapters;
        for (const auto& chapter : book.chapters) {
            if (chapter.number < 1 || chapter.number > info->chapterCount) {
                throw ConversionError(book.code + " has no chapter " + std::to_string(chapter.number));
            }
            if (!chapters.insert(chapter.number).second) {
                throw ConversionError(book.code + " " + std::to_string(chapter.number) + " appears twice");
            }
            for (const auto& verse : chapter.verses) {
                const auto range = verseRange(verse.label);
                // A verse whose segments are all notes has empty plain text and counts nothing, as
                // does a label verseRange cannot read. A label "3-5" with text adds 5 - 3 + 1 = 3.
                if (range && !plainText(verse).empty()) stats.verseCount += range->last - range->first + 1;
            }
        }
        stats.chapterCount += static_cast<int>(book.chapters.size());
        // A book with no chapters passes the checks but is not counted as a book; its note and
        // marker totals are still added.
        if (!book.chapters.empty()) ++stats.bookCount;
        stats.footnoteCount += book.footnotes;
        stats.crossRefCount += book.crossRefs;
        stats.verseMarkerCount += book.verseMarkers;
    }
    return stats;
}

// A verse's "number" is its label string ("3a", "1-2"), not an integer. "segments" is always
// present, even when it is empty.
nlohmann::ordered_json chapterJson(const Chapter& chapter) {
    Json out;
    out["number"] = chapter.number;
    if (!chapter.introduction.empty()) out["introduction"] = chapter.introduction;
    auto& verses = out["verses"] = Json::array();
    for (const auto& verse : chapter.verses) {
        Json v;
        v["number"] = verse.label;
        if (!verse.headings.empty()) {
            auto& headings = v["headings"] = Json::array();
            for (const auto& heading : verse.headings) {
                Json h{{"type", heading.type}, {"text", heading.text}};
                // "note" is written only when footnotes were attached to the heading line.
                if (!heading.note.empty()) h["note"] = heading.note;
                headings.push_back(std::move(h));
            }
        }
        auto& segments = v["segments"] = Json::array();
        for (const auto& segment : verse.segments) segments.push_back(segmentJson(segment));
        verses.push_back(std::move(v));
    }
    return out;
}

// Iterates the canon rather than the converted books, so the index lists every book and its
// chapter count even when only some are converted. For each canon book it scans all converted
// books for a matching code with an introduction.
nlohmann::ordered_json indexJson(const MongolianEdition& edition, const std::vector<UsfmBook>& books,
                                 const MongolianStats& stats) {
    Json index;
    index["version"] = edition.version;
    index["name"] = edition.name;
    index["nameLocal"] = edition.nameLocal;
    index["copyright"] = edition.copyright;
    index["license"] = edition.license;
    auto& list = index["books"] = Json::array();
    for (const auto& info : canonBooks()) {
        Json book;
        book["code"] = std::string(info.code);
        book["id"] = std::string(info.id);
        book["order"] = info.order;
        book["shortName"] = std::string(info.mongolianShort);
        book["longName"] = std::string(info.mongolianLong);
        book["chapterCount"] = info.chapterCount;
        for (const auto& converted : books) {
            if (converted.code == info.code && !converted.introduction.empty()) {
                book["introduction"] = converted.introduction;
            }
        }
        list.push_back(std::move(book));
    }
    index["stats"] = {
        {"verseCount", stats.verseCount},       {"bookCount", stats.bookCount},
        {"chapterCount", stats.chapterCount},   {"footnoteCount", stats.footnoteCount},
        {"crossRefCount", stats.crossRefCount}, {"verseMarkerCount", stats.verseMarkerCount},
    };
    return index;
}

// The order of steps matters. The check runs first because it can throw. The canon book folders
// are removed next, then chapters are written, and index.json comes last. chapterJson is dumped
// compact; the index is indented by one space.
MongolianStats writeMongolian(const std::vector<UsfmBook>& books, const MongolianEdition& edition,
                              const std::filesystem::path& bibleDir) {
    const auto stats = checkAndCount(books);
    // A chapter left from another source folder would be read as part of this text.
    for (const auto& info : canonBooks()) std::filesystem::remove_all(bibleDir / info.id);
    for (const auto& book : books) {
        // bookByCode cannot return null here, because checkAndCount has already rejected unknown
        // codes.
        const auto folder = bibleDir / bookByCode(book.code)->id;
        for (const auto& chapter : book.chapters) {
            writeFileAtomic(folder / (std::to_string(chapter.number) + ".json"), chapterJson(chapter).dump());
        }
    }
    writeFileAtomic(bibleDir / "index.json", indexJson(edition, books, stats).dump(1));
    return stats;
}

}  // namespace velorin::assets
