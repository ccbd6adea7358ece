#pragma once
// USFM reader: one book's text, headings, notes and introductions, as the sources mark them.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velorin::assets {

enum class SegmentKind { Text, Footnote, CrossRef };

struct Note {
    std::string caller;   // "+" in the source becomes a generated mark, "-" an empty one
    std::string text;     // footnote text, or the cross reference's target
};

struct Segment {
    SegmentKind kind = SegmentKind::Text;
    std::string text;     // only for SegmentKind::Text
    Note note;            // only for the two note kinds
};

struct Heading {
    std::string type;     // "s", "s2", "ms", "mr", "r", "d", "qa", "sp"
    std::string text;
    std::string note;     // footnotes inside the heading line
};

struct Verse {
    std::string label;    // "1", or a bridge such as "1-2"
    std::vector<Heading> headings;
    std::vector<Segment> segments;
};

struct Chapter {
    int number = 0;
    std::string introduction;
    std::vector<Verse> verses;
};

struct UsfmBook {
    std::string code;                 // from the \id line, upper case
    std::string introduction;
    std::vector<Chapter> chapters;
    int verseMarkers = 0;             // \v markers seen
    int footnotes = 0;                // footnotes kept (in verses and as heading notes)
    int crossRefs = 0;                // cross references kept
    int droppedHeadings = 0;          // headings with no verse after them in their chapter
};

// Parses one USFM file. `origin` names the source in error messages.
// Text before a chapter's first \v is its verse 1 (sources that forgot the marker).
UsfmBook parseUsfm(std::string_view source, const std::string& origin);

// The verse's reading text: its text segments joined.
std::string plainText(const Verse& verse);

struct VerseRange {
    int first = 0;
    int last = 0;
};

// "7" -> 7..7, "1-2" -> 1..2, "3a" -> 3..3; nullopt without leading digits.
std::optional<VerseRange> verseRange(std::string_view label);

}  // namespace velorin::assets
