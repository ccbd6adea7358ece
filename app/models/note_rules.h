#pragma once
// Pure rules that keep a note's styled text and its ink consistent while it is edited.
// Positions and lengths are UTF-16 code units of the text; inputs are never changed.
#include <QList>
#include <QPointF>
#include <QString>
#include <optional>

#include "models/note.h"

namespace velorin {

// Clamps the spans to the text, drops empty and unstyled ones, sorts them by start (stable) and
// joins touching spans of equal style. Overlapping spans are neither split nor joined.
QList<NoteSpan> normalizeSpans(const QString& text, const QList<NoteSpan>& spans);

// normalizeSpans, and where spans overlap, the overlap resolved: each position keeps the style
// of the first given span that holds it. Used on stored spans when a note is opened.
QList<NoteSpan> flattenSpans(const QString& text, const QList<NoteSpan>& spans);

// Restyles [start, end): `underline` and `colorValue` replace the old values when given,
// `clearColor` removes the colour; sizes stay. An invalid range restyles nothing.
QList<NoteSpan> applyStyleToRange(const QString& text, const QList<NoteSpan>& spans, int start, int end,
                                  std::optional<bool> underline, std::optional<ColorValue> colorValue,
                                  bool clearColor = false);

// Whether every position of [start, end) lies in an underlined span; false for an empty range.
bool rangeIsUnderlined(const QList<NoteSpan>& spans, int start, int end);

// Moves the spans of the old text onto the new text after one edit; inserted text takes the
// typing style, never the style of the span it was typed into.
QList<NoteSpan> shiftSpansForEdit(const QString& newText, const QString& oldText, const NoteStyle& typingStyle,
                                  const QList<NoteSpan>& spans);
// The same for an edit whose place is known: the old [position, position + removed) became the
// new [position, position + added).
QList<NoteSpan> shiftSpansForEditAt(const QString& newText, int position, int removed, int added,
                                    const NoteStyle& typingStyle, const QList<NoteSpan>& spans);

// The spans after the text's [start, end) moved to `to` (an offset of the text outside that
// range): the moved text takes its spans with it, text put inside a span splits it, and nothing
// takes a style it did not have.
QList<NoteSpan> moveSpans(const QString& text, const QList<NoteSpan>& spans, int start, int end, int to);

// `spans` with [start, end) of the text styled as `from` styles it, and as nothing else.
QList<NoteSpan> spansWithRangeFrom(const QString& text, const QList<NoteSpan>& spans, const QList<NoteSpan>& from,
                                   int start, int end);

// The first line with text, trimmed and cut to 80 code units; "Note" when there is none.
QString firstLineTitle(const QString& text);

// The text shown when a note is opened with a title: the title line is put in front unless the
// text already holds it (its first line is the title, or its first line with text gives the
// title once cut to 80).
QString sheetBody(const QString& title, const QString& text);

struct NoteSheet {
    QString body;
    QList<NoteSpan> spans;
};
// The body of sheetBody, with the spans moved along with the added title line. A note whose text
// already holds its title opens with exactly its content and spans.
NoteSheet openNoteSheet(const QString& content, const QList<NoteSpan>& spans, const QString& title);

// The unit of pad-space y, in logical pixels.
inline constexpr double kPadUnit = 220;

// Converts pad-space ink to page space for a page `pageWidth` pixels wide. Ink already in page
// space keeps its strokes; pad ink with no usable width stays pad ink, unconverted.
Handwriting toPageSpace(const Handwriting& ink, double pageWidth);

// Where a point of the ink lies, in logical pixels, on a page `canvasWidth` pixels wide.
QPointF inkPixelOffset(const Handwriting& ink, const InkPoint& point, double canvasWidth);

}  // namespace velorin
