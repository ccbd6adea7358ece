/*
 * Edits a note's style spans and derives its title, the text it opens with and its ink
 * coordinates, all as pure functions over text and span lists. Span edits either walk the text in
 * runs of one style found by styleAt, where the first span in list order wins, or move span ends
 * around one edit through shiftSpansForEditAt. moveSpans and spansWithRangeFrom are built on
 * shiftSpansForEditAt, and openNoteSheet on sheetBody, which uses firstLineTitle to recognise a
 * cut title line. Every function here that returns spans, except openNoteSheet, ends in
 * normalizeSpans, so its result is clamped, sorted and joined.
 */
#include "models/note_rules.h"

#include <algorithm>
#include <cmath>

#include "models/text_util.h"

namespace velorin {

namespace {

// Titles are cut to this many UTF-16 code units, or one fewer when the cut would split a surrogate
// pair.
constexpr int kTitleLength = 80;

// Narrows QString's qsizetype size to the int positions that spans use.
int lengthOf(const QString& text) { return static_cast<int>(text.size()); }

// The style at a position: that of the first span (in list order) holding it.
NoteSpan styleAt(const QList<NoteSpan>& spans, int position) {
    // Spans are searched in the caller's list order, not by start, so where spans overlap the
    // earlier-listed one decides.
    for (const NoteSpan& span : spans)
        if (span.start() <= position && position < span.end()) return span;
    // A position in no span gets a default span, (0, 0) with no style; hasSameStyle matches it
    // only with other unstyled spans, and normalizeSpans drops it.
    return NoteSpan();
}

}  // namespace

QList<NoteSpan> normalizeSpans(const QString& text, const QList<NoteSpan>& spans) {
    const int length = lengthOf(text);
    QList<NoteSpan> kept;
    kept.reserve(spans.size());
    for (const NoteSpan& span : spans) {
        // Example with a 10-unit text: (-3, 4) becomes (0, 4) and (8, 20) becomes (8, 10); an end
        // below the clamped start collapses onto it, so the span is dropped as empty.
        const int start = std::clamp(span.start(), 0, length);
        const int end = std::clamp(span.end(), start, length);
        if (start >= end || !span.hasStyle()) continue;
        kept.append(span.withRange(start, end));
    }
    // Stable, so spans with the same start keep their relative order.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const NoteSpan& a, const NoteSpan& b) { return a.start() < b.start(); });

    QList<NoteSpan> out;
    out.reserve(kept.size());
    for (const NoteSpan& span : kept) {
        // Only exact touching with the last kept span joins: underlined (2, 5) and (5, 8) give (2,
        // 8), while overlapping spans or spans with a gap stay separate.
        if (!out.isEmpty() && out.last().end() == span.start() && out.last().hasSameStyle(span)) {
            out.last() = out.last().withRange(out.last().start(), span.end());
        } else {
            out.append(span);
        }
    }
    return out;
}

QList<NoteSpan> flattenSpans(const QString& text, const QList<NoteSpan>& spans) {
    QList<NoteSpan> clean = normalizeSpans(text, spans);
    bool overlaps = false;
    // The list is sorted by start, so if no span starts before its neighbour ends, no two spans
    // overlap at all.
    for (int n = 1; n < clean.size() && !overlaps; ++n) overlaps = clean[n].start() < clean[n - 1].end();
    if (!overlaps) return clean;
    // Each position keeps the style of the first span that holds it, so every character is
    // styled once.
    QList<NoteSpan> runs;
    const int length = lengthOf(text);
    int j = 0;
    while (j < length) {
        // styleAt reads the caller's unsorted spans, so the first-listed span decides each
        // position; unstyled runs are dropped later. Example: A = (0, 4) underlined listed before
        // B = (2, 6) red gives (0, 4) underlined and (4, 6) red.
        const NoteSpan style = styleAt(spans, j);
        int i = j + 1;
        while (i < length && styleAt(spans, i).hasSameStyle(style)) ++i;
        runs.append(style.withRange(j, i));
        j = i;
    }
    return normalizeSpans(text, runs);
}

QList<NoteSpan> applyStyleToRange(const QString& text, const QList<NoteSpan>& spans, int start, int end,
                                  std::optional<bool> underline, std::optional<ColorValue> colorValue,
                                  bool clearColor) {
    const int length = lengthOf(text);
    // An empty, reversed or out-of-text range restyles nothing, but the spans are still
    // normalized.
    if (!(0 <= start && start < end && end <= length)) return normalizeSpans(text, spans);

    // Runs break at both range edges and at each style change, so every run lies wholly inside or
    // wholly outside [start, end) and has one style. Because the runs come from styleAt,
    // overlapping spans anywhere in the text come out flattened.
    const auto inRange = [&](int p) { return start <= p && p < end; };
    QList<NoteSpan> runs;
    int j = 0;
    while (j < length) {
        const NoteSpan style = styleAt(spans, j);
        int i = j + 1;
        while (i < length && inRange(i) == inRange(j) && styleAt(spans, i).hasSameStyle(style)) ++i;
        if (inRange(j)) {
            // clearColor wins over a given colour; with neither, the run keeps its own colour, and
            // underline likewise falls back to the run's own value.
            std::optional<ColorValue> color = style.colorValue();
            if (clearColor) {
                color.reset();
            } else if (colorValue) {
                color = colorValue;
            }
            // Example: text "abcdef", no spans, [1, 3) with underline true gives runs (0, 1)
            // plain, (1, 3) underlined and (3, 6) plain, which normalize to just (1, 3).
            runs.append(NoteSpan(j, i, underline.value_or(style.underline()), color, style.fontSize()));
        } else {
            runs.append(style.withRange(j, i));
        }
        j = i;
    }
    return normalizeSpans(text, runs);
}

bool rangeIsUnderlined(const QList<NoteSpan>& spans, int start, int end) {
    // Positions are not clamped to any text; each one needs some underlined span over it, and
    // several spans may cover the range together.
    if (start >= end) return false;
    for (int p = start; p < end; ++p) {
        const bool covered = std::any_of(spans.begin(), spans.end(), [p](const NoteSpan& span) {
            return span.underline() && span.start() <= p && p < span.end();
        });
        if (!covered) return false;
    }
    return true;
}

QList<NoteSpan> shiftSpansForEdit(const QString& newText, const QString& oldText, const NoteStyle& typingStyle,
                                  const QList<NoteSpan>& spans) {
    const int oldLength = lengthOf(oldText);
    const int newLength = lengthOf(newText);
    int k = 0;
    while (k < oldLength && k < newLength && oldText[k] == newText[k]) ++k;
    // The suffix scan never passes k. For old "abc" and new "abXc", k = 2, then i and j step back
    // once to 2 and 3: an insert of one unit at 2 with nothing removed. With repeated letters,
    // "aa" to "aaa" reads as an insert at 2.
    int i = oldLength;
    int j = newLength;
    while (k < i && k < j && oldText[i - 1] == newText[j - 1]) {
        --i;
        --j;
    }
    return shiftSpansForEditAt(newText, k, i - k, j - k, typingStyle, spans);
}

QList<NoteSpan> shiftSpansForEditAt(const QString& newText, int position, int removed, int added,
                                    const NoteStyle& typingStyle, const QList<NoteSpan>& spans) {
    const int k = position;
    const int i = position + removed;
    const int j = position + added;
    // The edit replaced the old [k, i) by the new [k, j).
    const int d = j - i;

    QList<NoteSpan> moved;
    moved.reserve(spans.size() + 2);
    for (const NoteSpan& span : spans) {
        const int s = span.start();
        const int e = span.end();
        // A span ending at or before k stays as it is, so text typed right after a span's end does
        // not extend it.
        if (e <= k) {
            moved.append(span);
        } else if (s < i) {
            if (s < k) moved.append(span.withRange(s, k));
            if (e > i) moved.append(span.withRange(j, e + d));
        } else {
            // This includes a span starting exactly at an insertion point, which moves whole.
            moved.append(span.withRange(s + d, e + d));
        }
    }
    // Inserted text gets a span only when something was added and the typing style has underline
    // or colour; normalizeSpans then joins it with touching pieces of the same style. Example:
    // underlined (0, 5), two units typed at 3 with underline on: (0, 3), (3, 5) and (5, 7) join to
    // (0, 7).
    if (j > k && (typingStyle.underline || typingStyle.colorValue))
        moved.append(NoteSpan(k, j, typingStyle.underline, typingStyle.colorValue));
    return normalizeSpans(newText, moved);
}

QList<NoteSpan> moveSpans(const QString& text, const QList<NoteSpan>& spans, int start, int end, int to) {
    const int length = lengthOf(text);
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    to = std::clamp(to, 0, length);
    // An empty range, or a target inside [start, end], moves nothing.
    if (start == end || (start <= to && to <= end)) return normalizeSpans(text, spans);
    const int moved = end - start;
    QString rest = text;
    rest.remove(start, moved);
    // Out of its place first, then in at the new one (after the gap closed).
    const int at = to < start ? to : to - moved;
    // Both steps use an empty typing style, so the gap starts unstyled and a span it lands inside
    // is split around it.
    QList<NoteSpan> out = shiftSpansForEditAt(rest, start, moved, 0, NoteStyle(), spans);
    out = shiftSpansForEditAt(text, at, 0, moved, NoteStyle(), out);
    for (const NoteSpan& span : spans) {
        const int s = std::max(span.start(), start);
        const int e = std::min(span.end(), end);
        // The block's own styles come from the original spans clipped to [start, end) and shifted
        // by at - start.
        if (s < e) out.append(span.withRange(s - start + at, e - start + at));
    }
    return normalizeSpans(text, out);
}

QList<NoteSpan> spansWithRangeFrom(const QString& text, const QList<NoteSpan>& spans, const QList<NoteSpan>& from,
                                   int start, int end) {
    const int length = lengthOf(text);
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    // The range taken out of the spans as if replaced by text of its own length, then filled
    // from `from`.
    QList<NoteSpan> out = shiftSpansForEditAt(text, start, end - start, end - start, NoteStyle(), spans);
    // Example: underlined (0, 10), `from` red (3, 5) and range [2, 6) give (0, 2) and (6, 10)
    // underlined plus (3, 5) red.
    for (const NoteSpan& span : from) {
        const int s = std::max(span.start(), start);
        const int e = std::min(span.end(), end);
        if (s < e) out.append(span.withRange(s, e));
    }
    return normalizeSpans(text, out);
}

QString firstLineTitle(const QString& text) {
    // Lines split on '\n' only; lines that trim to nothing are skipped.
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        QString title = trimmedText(line);
        if (title.isEmpty()) continue;
        // Example: a 100-unit line whose units 79 and 80 form a surrogate pair is cut to 79 units.
        if (title.size() > kTitleLength) {
            // Never keep half of a surrogate pair: a lone surrogate is not valid text.
            const bool splitsPair = title[kTitleLength - 1].isHighSurrogate() && title[kTitleLength].isLowSurrogate();
            title.truncate(splitsPair ? kTitleLength - 1 : kTitleLength);
        }
        return title;
    }
    // Used when every line is blank, empty text included.
    return QStringLiteral("Note");
}

namespace {

// The first line that holds more than white space, or an empty view when none does.
QStringView firstLineWithText(QStringView text) {
    qsizetype begin = 0;
    // The loop runs while begin <= size so that the last line, including the empty one after a
    // trailing '\n', is still seen; begin = end + 1 then passes size and ends the loop.
    while (begin <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), begin);
        if (end < 0) end = text.size();
        const QStringView line = text.mid(begin, end - begin);
        // The line comes back untrimmed; callers trim what they compare.
        if (!trimmedText(line).isEmpty()) return line;
        begin = end + 1;
    }
    return {};
}

}  // namespace

QString sheetBody(const QString& title, const QString& text) {
    const QString trimmedTitle = trimmedText(title);
    // With no title there is nothing to put in front.
    if (trimmedTitle.isEmpty()) return text;
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    const QStringView firstLine = QStringView(text).left(lineEnd < 0 ? text.size() : lineEnd);
    // Only the text up to the first '\n' is compared here, so a blank leading line falls through
    // to the next check.
    if (trimmedText(firstLine) == trimmedTitle) return text;
    // The title is the cut of the first line with text (trimmed, as titles are stored): that
    // line is the title line (a line longer than a title would otherwise open doubled).
    const QStringView titleLine = firstLineWithText(text);
    // firstLineTitle is trimmed again because a cut at 80 can leave white space at the end.
    if (!titleLine.isEmpty() && trimmedText(firstLineTitle(titleLine.toString())) == trimmedTitle) return text;
    // Text of only white space is replaced by the title rather than kept below it.
    if (trimmedText(text).isEmpty()) return trimmedTitle;
    // Example: title "Ruth" and text "a" give "Ruth\na".
    return trimmedTitle + QLatin1Char('\n') + text;
}

NoteSheet openNoteSheet(const QString& content, const QList<NoteSpan>& spans, const QString& title) {
    QString body = sheetBody(title, content);
    // When the body is no longer than the content, content and spans come back exactly as given.
    if (body.size() <= content.size()) return {content, spans};
    // Every span moves by the growth; with a prepended title this is its length plus one for '\n'.
    // Example: title "Ruth", content "a", span (0, 1) becomes (5, 6). These spans are not
    // normalized.
    const int shift = static_cast<int>(body.size() - content.size());
    QList<NoteSpan> moved;
    moved.reserve(spans.size());
    for (const NoteSpan& span : spans) moved.append(span.withRange(span.start() + shift, span.end() + shift));
    return {std::move(body), std::move(moved)};
}

Handwriting toPageSpace(const Handwriting& ink, double pageWidth) {
    // isLegacyPad treats any space other than page as pad, so this branch only rebuilds page ink
    // with the page-space tag.
    if (!ink.isLegacyPad()) return Handwriting(ink.strokes(), QString(Handwriting::pageSpace));
    // Without a usable width the pad coordinates cannot be converted; they must not pass as page.
    if (!(pageWidth > 0) || !std::isfinite(pageWidth)) return ink;
    QList<InkStroke> strokes;
    strokes.reserve(ink.strokes().size());
    for (const InkStroke& stroke : ink.strokes()) {
        QList<InkPoint> points;
        points.reserve(stroke.points().size());
        // Only y changes, from 220-pixel units to page widths: on a 440-pixel page, y = 1.5
        // becomes 1.5 * 220 / 440 = 0.75. x, pressure and each stroke's colour, width and pointer
        // are kept.
        for (const InkPoint& p : stroke.points()) points.append(InkPoint{p.x, p.y * kPadUnit / pageWidth, p.pressure});
        strokes.append(InkStroke(std::move(points), stroke.colorValue(), stroke.width(), stroke.pointer()));
    }
    return Handwriting(std::move(strokes), QString(Handwriting::pageSpace));
}

QPointF inkPixelOffset(const Handwriting& ink, const InkPoint& point, double canvasWidth) {
    // A non-positive or NaN width falls back to 1, leaving the page fractions unscaled.
    const double width = canvasWidth > 0 ? canvasWidth : 1;
    // Example: on a 400-pixel page, page point (0.5, 0.25) lies at (200, 100), while a pad point
    // with y = 2 lies 440 pixels down whatever the width.
    return QPointF(point.x * width, point.y * (ink.isLegacyPad() ? kPadUnit : width));
}

}  // namespace velorin
