/*
 * Parses one USFM book into chapters, verses and segments. parseUsfm builds a Parser that reads
 * the source line by line. scanLine splits each line into backslash markers and text runs, and
 * marker and text route them by the current mode: a dropped span, a note, a captured whole line
 * (heading, introduction, \id or ignored), or verse text. Headings wait in _pending until the next
 * verse opens, notes become segments of their own, and finishVerse tidies the blanks around notes
 * when a verse closes. Errors throw ConversionError naming origin and line; plainText and
 * verseRange work on the parsed result.
 */
#include "bible_assets/usfm.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "bible_assets/text.h"

namespace velorin::assets {
namespace {

bool isMarkerChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "q2" -> "q", "s" -> "s": most markers take a level digit.
std::string_view baseName(std::string_view name) {
    while (!name.empty() && isDigit(name.back())) name.remove_suffix(1);
    return name;
}

template <std::size_t N>
bool oneOf(std::string_view value, const std::string_view (&set)[N]) {
    return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

// Matched after baseName strips the level digit, so \q2 counts as \q. Each one ends any captured
// line, closes all open character spans and puts a blank into the verse text.
constexpr std::string_view kParagraphs[] = {
    "p", "m", "po", "pr", "cls", "pmo", "pm", "pmc", "pmr", "pi", "mi", "nb", "pc", "ph", "q", "qr",
    "qc", "qm", "qd", "b", "li", "lh", "lf", "lim", "tr", "th", "thr", "tc", "tcr", "pb", "lit"};
// Matched by base name: the whole line is captured and thrown away, so \mt1 or \toc2 never reaches
// the text.
constexpr std::string_view kIgnoredLines[] = {
    "id", "ide", "h", "toc", "toca", "mt", "mte", "rem", "sts", "usfm", "cl", "cp", "restore", "sd"};
// Their text joins the current chapter's introduction, or the book's introduction before the first
// \c.
constexpr std::string_view kIntroLines[] = {
    "imt", "is", "ip", "ipi", "im", "imi", "ipq", "imq", "ipr", "iq", "ib", "ili", "iot", "io", "iex", "imte", "ie"};
// Character markers whose content is not reading text.
constexpr std::string_view kDroppedSpans[] = {"va", "vp", "ca", "fig", "cat"};

// Heading type of a heading-line marker, or empty when the marker is none.
std::string headingType(std::string_view name) {
    // \s and \s1 give "s", while \s2 and higher keep their full name so the levels stay apart.
    // Every \msN gives "ms", \sr gives "r", and \mr, \r, \d, \qa and \sp keep their own names.
    const auto base = baseName(name);
    if (base == "s") return (name == "s" || name == "s1") ? "s" : std::string(name);
    if (base == "ms") return "ms";
    if (name == "mr") return "mr";
    if (name == "r" || name == "sr") return "r";
    if (name == "d" || name == "qa" || name == "sp") return std::string(name);
    return {};
}

// Works like column letters; for example, 28 gives "ab". Zero or a negative number gives an empty
// string.
std::string letterCaller(int n) {  // 1 -> a, 26 -> z, 27 -> aa
    std::string out;
    while (n > 0) {
        --n;
        out.insert(out.begin(), static_cast<char>('a' + n % 26));
        n /= 26;
    }
    return out;
}

// run moves the book out of the parser, so each Parser is run once.
class Parser {
public:
    Parser(std::string_view source, std::string origin) : _source(source), _origin(std::move(origin)) {}

    UsfmBook run() {
        // Dropping the byte-order mark lets the first line's "\id" be seen as a marker.
        if (startsWith(_source, "\xEF\xBB\xBF")) _source.remove_prefix(3);
        std::size_t start = 0;
        // `<=` makes sure a last line without a newline, or an empty line after a final newline,
        // is still scanned. start then passes the size and the loop ends.
        while (start <= _source.size()) {
            std::size_t end = _source.find('\n', start);
            if (end == std::string_view::npos) end = _source.size();
            auto line = _source.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            ++_line;
            scanLine(line);
            endOfLine();
            start = end + 1;
        }
        // Headings still pending at the end belong to no verse and are counted as dropped.
        if (_inNote) fail("a note is not closed");
        finishVerse();
        _book.droppedHeadings += static_cast<int>(_pending.size());
        if (_book.code.empty()) fail("no \\id line");
        return std::move(_book);
    }

private:
    // Each mode other than None collects a whole line until the line ends or a \v, \c or other
    // capture marker comes; None sends text to the verse.
    enum class Capture { None, Heading, Intro, ChapterIntro, Ignore, Id };

    // Produces messages of the form "origin:line: what"; [[noreturn]] lets callers continue as if
    // the failure cannot return.
    [[noreturn]] void fail(const std::string& what) const {
        throw ConversionError(_origin + ":" + std::to_string(_line) + ": " + what);
    }

    Chapter* chapter() { return _book.chapters.empty() ? nullptr : &_book.chapters.back(); }
    // _inVerse is set only after a verse has been pushed into the current chapter, so the
    // dereference has something to point at.
    Verse* verse() { return _inVerse ? &chapter()->verses.back() : nullptr; }

    // A marker is a backslash, an optional '+', and letters or digits. A '*' right after the name
    // makes it a closing marker; otherwise one following blank or tab is consumed. Text runs up to
    // the next backslash.
    void scanLine(std::string_view line) {
        std::size_t i = 0;
        while (i < line.size()) {
            if (line[i] == '\\') {
                std::size_t j = i + 1;
                const bool nested = j < line.size() && line[j] == '+';
                if (nested) ++j;
                const std::size_t nameStart = j;
                while (j < line.size() && isMarkerChar(line[j])) ++j;
                if (j > nameStart) {
                    const auto name = line.substr(nameStart, j - nameStart);
                    const bool closing = j < line.size() && line[j] == '*';
                    if (closing) {
                        ++j;
                    } else if (j < line.size() && (line[j] == ' ' || line[j] == '\t')) {
                        ++j;  // the blank that ends a marker is not text
                    }
                    i = j;
                    // i is passed by reference, so \v and \c can consume their number from the
                    // line.
                    marker(name, closing, line, i);
                    continue;
                }
            }
            // The search starts at i + 1, so a backslash without a name becomes part of the run
            // instead of stopping the loop at the same place forever.
            std::size_t next = line.find('\\', i + 1);
            if (next == std::string_view::npos) next = line.size();
            auto run = line.substr(i, next - i);
            if (_spanDepth > 0 && !_inNote) {
                const auto bar = run.find('|');  // \w word|lemma="..."\w*: attributes are not text
                // The cut ends at the next backslash, which in that form is the span's closing
                // marker, so only the attributes are lost.
                if (bar != std::string_view::npos) run = run.substr(0, bar);
            }
            text(run);
            i = next;
        }
    }

    // Outside a capture the line break becomes a blank, which normalizeSegments later collapses.
    void endOfLine() {
        if (_capture != Capture::None) {
            if (_inNote) endNote();  // a note never runs past its heading line
            finishCapture();
        } else {
            text(" ");
        }
    }

    // The order matters. A dropped span swallows every marker until its own closing marker, a note
    // then takes every marker until its own, and any other closing marker only closes a character
    // span. Opening markers are tried as verse, chapter, note, dropped span, heading, \id, ignored
    // line, introduction, \cd, then paragraph; any other opening marker counts as a character span
    // whose content stays text.
    void marker(std::string_view name, bool closing, std::string_view line, std::size_t& i) {
        if (_dropSpan) {
            if (closing && name == _droppedSpanName) _dropSpan = false;
            return;
        }
        if (_inNote) {
            noteMarker(name, closing);
            return;
        }
        if (closing) {
            if (_spanDepth > 0) --_spanDepth;
            return;
        }
        if (name == "v") {
            // A \v or \c on a heading or introduction line ends that capture first, so the verse
            // text is not taken into the capture.
            if (_capture != Capture::None) finishCapture();
            startVerse(readNumberLabel(line, i));
            return;
        }
        if (name == "c") {
            if (_capture != Capture::None) finishCapture();
            const auto label = readNumberLabel(line, i);
            // readNumberLabel fails unless digits come first, so verseRange has a value here; "\c
            // 2-3" opens chapter 2.
            startChapter(verseRange(label)->first);
            return;
        }
        if (name == "f" || name == "fe" || name == "ef") {
            startNote(SegmentKind::Footnote, name);
            return;
        }
        if (name == "x" || name == "ex") {
            startNote(SegmentKind::CrossRef, name);
            return;
        }
        if (oneOf(name, kDroppedSpans)) {
            _dropSpan = true;
            _droppedSpanName = std::string(name);
            return;
        }
        const auto base = baseName(name);
        if (const auto type = headingType(name); !type.empty()) {
            beginCapture(Capture::Heading, type);
        } else if (name == "id") {
            beginCapture(Capture::Id, {});
        } else if (oneOf(base, kIgnoredLines)) {
            beginCapture(Capture::Ignore, {});
        } else if (oneOf(base, kIntroLines)) {
            beginCapture(Capture::Intro, {});
        } else if (name == "cd") {
            beginCapture(Capture::ChapterIntro, {});
        } else if (oneOf(base, kParagraphs)) {
            if (_capture != Capture::None) finishCapture();
            // A paragraph closes all character spans, so an unclosed marker cannot carry over past
            // it.
            _spanDepth = 0;
            text(" ");
        } else {
            ++_spanDepth;  // a character marker: its content is text
        }
    }

    // Reads "12", "1-2" or "3a" after \v or \c; what follows the number stays text ("\v 14...").
    std::string readNumberLabel(std::string_view line, std::size_t& i) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // Examples: "3a The" gives "3a"; "3and" gives "3" because more letters follow; "1-2 x"
        // gives "1-2"; "5-b" gives "5" and leaves i on the '-'. One blank or tab after the label
        // is consumed.
        const std::size_t start = i;
        auto digits = [&] {
            const std::size_t from = i;
            while (i < line.size() && isDigit(line[i])) ++i;
            if (i > from && i < line.size() && line[i] >= 'a' && line[i] <= 'z' &&
                (i + 1 == line.size() || !isMarkerChar(line[i + 1]))) {
                ++i;  // a verse part such as 3a, but not the first letter of a word
            }
            return i > from;
        };
        if (!digits()) fail("a \\v or \\c marker without a number");
        if (i + 1 < line.size() && line[i] == '-' && isDigit(line[i + 1])) {
            ++i;
            digits();
        }
        std::string label(line.substr(start, i - start));
        if (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        return label;
    }

    // Inside a note, the first non-blank token is taken as the caller ("+", "-" or a literal), and
    // what follows is note text unless a skipped part is open. A blank run that comes before the
    // caller is dropped.
    void text(std::string_view run) {
        if (run.empty() || _dropSpan) return;
        if (_inNote) {
            if (_callerPending) {
                const auto body = trim(run);
                if (body.empty()) return;
                std::size_t end = 0;
                while (end < body.size() && !isSpace(body[end]) && body[end] != '\\') ++end;
                _noteCaller = std::string(body.substr(0, end));
                _callerPending = false;
                run = body.substr(end);
            }
            if (!_noteSkip) _noteText.append(run);
            return;
        }
        if (_capture != Capture::None) {
            _captureText.append(run);
            return;
        }
        if (!chapter()) return;  // nothing but headers and introductions comes before \c 1
        // Text after \c but before the first \v opens an implicit verse 1. Blank runs, such as the
        // line-end blank, do not, or every chapter would start with an empty verse.
        if (!_inVerse) {
            if (trim(run).empty()) return;
            startImplicitVerse();
        }
        auto& segments = verse()->segments;
        if (segments.empty() || segments.back().kind != SegmentKind::Text) segments.push_back({});
        segments.back().text.append(run);
    }

    // In verse text with no verse open, the note opens implicit verse 1 so that it has a verse to
    // attach to. _noteName keeps the opener, so only its own closing marker ends the note.
    void startNote(SegmentKind kind, std::string_view name) {
        if (_capture == Capture::None && chapter() && !_inVerse) startImplicitVerse();
        _inNote = true;
        _noteKind = kind;
        _noteName = std::string(name);
        _noteCaller.clear();
        _noteText.clear();
        _callerPending = true;
        _noteSkip = false;
    }

    // A \v, \c or paragraph marker inside a note fails the parse. Parts of the note's own family
    // (\f.. in footnotes, \x.. in cross references) add a blank and decide whether their text is
    // kept, and their closing marker resumes keeping. All other markers are ignored and their text
    // is kept.
    void noteMarker(std::string_view name, bool closing) {
        if (closing && name == _noteName) {
            endNote();
            return;
        }
        if (name == "v" || name == "c" || oneOf(baseName(name), kParagraphs)) fail("a note is not closed");
        const bool footnotePart = _noteKind == SegmentKind::Footnote && name.size() >= 2 && name[0] == 'f';
        const bool crossRefPart = _noteKind == SegmentKind::CrossRef && name.size() >= 2 && name[0] == 'x';
        if (!footnotePart && !crossRefPart) return;  // a character marker inside the note keeps its content
        if (closing) {
            _noteSkip = false;
        } else {
            // The origin reference repeats the verse number; the keyword and quotation of a cross reference
            // repeat the verse text.
            _noteSkip = name == "fr" || name == "xo" || name == "xk" || name == "xq";
            _noteText.push_back(' ');
        }
    }

    // On a heading line a footnote's text is stored for the heading and counted, while a cross
    // reference there is dropped and not counted. In any other capture, or with no verse open, the
    // note is dropped and not counted.
    void endNote() {
        _inNote = false;
        _callerPending = false;
        if (_capture == Capture::Heading) {
            // A heading shows its footnote below itself, so the note takes no caller.
            if (_noteKind == SegmentKind::Footnote) {
                _captureNotes.push_back(normalizeText(_noteText));
                ++_book.footnotes;
            }
            return;
        }
        if (_capture != Capture::None || !_inVerse) return;
        verse()->segments.push_back({_noteKind, {}, Note{resolveCaller(), normalizeText(_noteText)}});
        ++(_noteKind == SegmentKind::Footnote ? _book.footnotes : _book.crossRefs);
    }

    // "+" numbers notes per chapter: footnotes a, b, c and cross references 1, 2, 3. "-" gives an
    // empty caller, and any other caller is kept as written.
    std::string resolveCaller() {
        if (_noteCaller == "+") {
            return _noteKind == SegmentKind::Footnote ? letterCaller(++_footnoteSeq) : std::to_string(++_crossRefSeq);
        }
        if (_noteCaller == "-") return {};
        return _noteCaller;
    }

    // Finishing the previous capture first gives each of two capture markers on one line its own
    // text.
    void beginCapture(Capture capture, std::string type) {
        if (_capture != Capture::None) finishCapture();
        _capture = capture;
        _captureType = std::move(type);
        _captureText.clear();
        _captureNotes.clear();
    }

    // Heading lines with neither text nor notes vanish; the others wait in _pending with their
    // notes joined by blanks. \id keeps only the first word, in upper case: "gen Genesis" gives
    // "GEN". Introduction and \cd lines are joined with newlines.
    void finishCapture() {
        const auto capture = _capture;
        _capture = Capture::None;
        const auto text = normalizeText(_captureText);
        switch (capture) {
            case Capture::Heading: {
                if (text.empty() && _captureNotes.empty()) break;
                std::string note;
                for (const auto& part : _captureNotes) note += (note.empty() ? "" : " ") + part;
                _pending.push_back({_captureType, text, note});
                break;
            }
            case Capture::Id: {
                const auto code = text.substr(0, text.find(' '));
                _book.code.clear();
                for (char c : code) _book.code.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
                break;
            }
            case Capture::Intro:
            case Capture::ChapterIntro: {
                if (text.empty()) break;
                auto& target = chapter() ? chapter()->introduction : _book.introduction;
                target += (target.empty() ? "" : "\n") + text;
                break;
            }
            case Capture::Ignore:
            case Capture::None:
                break;
        }
    }

    // The open verse is closed first, so its blanks are tidied before the chapter changes. The
    // caller counters restart with every chapter.
    void startChapter(int number) {
        finishVerse();
        if (chapter()) {
            // Headings at a chapter's end belong to no verse; those before \c 1 go to the first verse.
            _book.droppedHeadings += static_cast<int>(_pending.size());
            _pending.clear();
        }
        _book.chapters.push_back({number, {}, {}});
        _footnoteSeq = 0;
        _crossRefSeq = 0;
        _spanDepth = 0;
    }

    void startVerse(std::string label) {
        if (!chapter()) fail("a verse before the first chapter");
        ++_book.verseMarkers;
        // Only a label whose first number is 1 relabels the implicit verse; "\v 2" after implicit
        // text opens a new verse, and the implicit verse keeps the label "1".
        if (_implicitVerse && verseRange(label)->first == 1) {
            // The source wrote \v 1 after text that already opened verse 1.
            verse()->label = std::move(label);
            _implicitVerse = false;
            auto& headings = verse()->headings;
            headings.insert(headings.end(), _pending.begin(), _pending.end());
            _pending.clear();
            return;
        }
        finishVerse();
        // A moved-from vector has an unspecified state, so the clear is what makes _pending empty
        // for the next verse.
        chapter()->verses.push_back({std::move(label), std::move(_pending), {}});
        _pending.clear();
        _inVerse = true;
    }

    // This is reached only when a chapter has text or a note before its first \v, because _inVerse
    // stays set from a \v until the next chapter.
    void startImplicitVerse() {
        finishVerse();
        chapter()->verses.push_back({"1", std::move(_pending), {}});
        _pending.clear();
        _inVerse = true;
        _implicitVerse = true;
    }

    void finishVerse() {
        if (_inVerse) normalizeSegments(verse()->segments);
        _inVerse = false;
        _implicitVerse = false;
    }

    // Runs once, when a verse closes. For example, "a  \n" collapses to "a "; with a following
    // note and "?", the blank is removed, and the first and last text segments lose their leading
    // and trailing blank.
    static void normalizeSegments(std::vector<Segment>& segments) {
        for (auto& segment : segments) {
            if (segment.kind == SegmentKind::Text) segment.text = collapseWhitespace(segment.text);
        }
        // "word \f...\f* next": the note's mark belongs to the word before it, so one blank stays after it;
        // "Nile \f...\f*?": the blank before the note does not belong before the question mark either.
        Segment* previous = nullptr;
        bool noteBetween = false;
        for (auto& segment : segments) {
            if (segment.kind != SegmentKind::Text) {
                noteBetween = true;
                continue;
            }
            if (previous && noteBetween && !previous->text.empty() && previous->text.back() == ' ' &&
                !segment.text.empty() &&
                (segment.text.front() == ' ' || isClosingPunctuation(codePointAt(segment.text, 0)))) {
                previous->text.pop_back();
            }
            previous = &segment;
            noteBetween = false;
        }
        auto firstText = std::find_if(segments.begin(), segments.end(),
                                      [](const Segment& s) { return s.kind == SegmentKind::Text; });
        if (firstText != segments.end() && !firstText->text.empty() && firstText->text.front() == ' ') {
            firstText->text.erase(0, 1);
        }
        auto lastText = std::find_if(segments.rbegin(), segments.rend(),
                                     [](const Segment& s) { return s.kind == SegmentKind::Text; });
        if (lastText != segments.rend() && !lastText->text.empty() && lastText->text.back() == ' ') {
            lastText->text.pop_back();
        }
        // The trims can leave empty text segments, for example a verse whose only text was one
        // blank.
        std::erase_if(segments, [](const Segment& s) { return s.kind == SegmentKind::Text && s.text.empty(); });
    }

    // A view into the caller's source, which must outlive the Parser.
    std::string_view _source;
    std::string _origin;
    int _line = 0;
    UsfmBook _book;

    bool _inVerse = false;
    bool _implicitVerse = false;
    // Heading lines that wait for the next verse to open; headings still pending at a chapter
    // change or at the end are counted as dropped.
    std::vector<Heading> _pending;

    Capture _capture = Capture::None;
    std::string _captureType;
    std::string _captureText;
    std::vector<std::string> _captureNotes;

    bool _inNote = false;
    SegmentKind _noteKind = SegmentKind::Footnote;
    std::string _noteName;
    std::string _noteCaller;
    std::string _noteText;
    // Set by startNote until the first non-blank text of the note has given its caller.
    bool _callerPending = false;
    bool _noteSkip = false;
    int _footnoteSeq = 0;
    int _crossRefSeq = 0;

    // Counts open character spans; closing markers of any name lower it, and paragraphs reset it.
    int _spanDepth = 0;
    // While set, text and markers are ignored until the closing marker named _droppedSpanName.
    bool _dropSpan = false;
    std::string _droppedSpanName;
};

}  // namespace

UsfmBook parseUsfm(std::string_view source, const std::string& origin) { return Parser(source, origin).run(); }

// Text segments are concatenated without separators; notes contribute nothing.
std::string plainText(const Verse& verse) {
    std::string out;
    for (const auto& segment : verse.segments) {
        if (segment.kind == SegmentKind::Text) out += segment.text;
    }
    return out;
}

// Reads a leading number, skips one lowercase letter, then takes "-N" as the last verse only when
// N is at least the first. Examples: "3a" gives 3–3, "1-2" gives 1–2, "5-3" gives 5–5, and "a3"
// gives nullopt. Anything after the range is ignored.
std::optional<VerseRange> verseRange(std::string_view label) {
    auto number = [](std::string_view text, int& value) {
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        return ec == std::errc{} ? static_cast<std::size_t>(end - text.data()) : std::size_t{0};
    };
    VerseRange range;
    const auto used = number(label, range.first);
    if (used == 0) return std::nullopt;
    range.last = range.first;
    auto rest = label.substr(used);
    if (!rest.empty() && rest.front() >= 'a' && rest.front() <= 'z') rest.remove_prefix(1);
    if (rest.size() > 1 && rest.front() == '-') {
        int last = 0;
        if (number(rest.substr(1), last) > 0 && last >= range.first) range.last = last;
    }
    return range;
}

}  // namespace velorin::assets
