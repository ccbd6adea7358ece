#pragma once
// The text of a note page: a QTextDocument (the view edits it) with the note's style spans and
// the typing style. Every edit of the document moves the spans at the exact place the document
// reports, so spans and text never disagree; an undo or redo (run through `replay`) gives the text
// it brings back the spans that text had, and a move takes the moved text's spans along. No edit
// changes the style of text it did not touch. The spans are the source of truth: the document
// carries no character formats of its own, the view paints the spans. UI thread only.
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "models/note.h"

class QTextDocument;

namespace velorin {

class NoteTextController : public QObject {
    Q_OBJECT
public:
    NoteTextController(const QString& text, QList<NoteSpan> spans, QObject* parent = nullptr);
    ~NoteTextController() override;

    QTextDocument* document() const { return _document; }
    // The text with "\n" between lines and its no-break spaces intact.
    const QString& text() const { return _text; }
    const QList<NoteSpan>& spans() const { return _spans; }
    const NoteStyle& typingStyle() const { return _typingStyle; }
    // The bytes the text takes as a string of the stored note (UTF-8 with JSON escapes, quotes
    // excluded), kept up to date edit by edit: cheap enough to check on every key.
    qsizetype storedTextBytes() const { return _textBytes; }

    // The selection as the view holds it (anchor and caret); start is the smaller offset.
    int selectionStart() const { return std::min(_anchor, _position); }
    int selectionEnd() const { return std::max(_anchor, _position); }
    int caret() const { return _position; }
    int anchor() const { return _anchor; }
    bool hasRange() const { return selectionStart() >= 0 && selectionStart() != selectionEnd(); }
    void setSelection(int anchor, int position);

    // Restyles the selected range (when there is one) and sets the typing style: underline and
    // colour replace the old values when given, clearColor removes the colour. `admit`, when
    // given, sees the spans a range would get and may refuse them: then nothing changes (false).
    bool applyToSelection(std::optional<bool> underline, std::optional<ColorValue> colorValue, bool clearColor = false,
                          const std::function<bool(const QList<NoteSpan>&)>& admit = {});

    // Replaces [start, end) with `text` as one edit (undoable, tracked like typing) and puts the
    // caret at `caret`.
    void replace(int start, int end, const QString& text, int caret);
    // Moves [start, end) to `to` (outside that range) as one edit, undone in one step; the moved
    // text keeps its spans and takes no typing style. The caret ends after the moved text.
    void move(int start, int end, int to);
    // Runs `step`, an undo or redo of the document: text it brings back gets the spans it had
    // at that point of the history, not the typing style.
    void replay(const std::function<void()>& step);
    // The line height of every paragraph, as a multiple of the font's (new paragraphs take it
    // from the one they split). Set before editing starts: it clears the undo history.
    void setLineHeight(double factor);
    // Starts over with another text and spans, with no undo history.
    void reset(const QString& text, QList<NoteSpan> spans);

    // The text of a document as the note stores it.
    static QString documentText(const QTextDocument& document);

signals:
    // The text was edited (not a caret move or a selection).
    void textChanged();
    void selectionChanged();
    // Spans or the typing style changed without a text edit.
    void stylesChanged();
    // A style is about to be applied: a view that is composing input commits it first.
    void composingMustEnd();

private:
    void _applyLineHeight();
    void _onContentsChange(int position, int removed, int added);
    // The document's text in [position, position + length), with "\n" between paragraphs.
    QString _documentRange(int position, int length) const;
    // The text changed: the old [position, position + removed) is the new [position, position + added).
    void _edited(int position, int removed, int added);
    // A replayed step turned [position, position + length) by `turn`: its text only moved.
    void _turned(int position, int length, int turn);
    // Keeps the spans for the document's current place in its undo history.
    void _remember(bool newEdit);
    // Notes [position, position + added) as text a replayed step brought back.
    void _noteRestored(int position, int removed, int added);

    QTextDocument* _document;
    QString _text;
    qsizetype _textBytes = 0;
    QList<NoteSpan> _spans;
    NoteStyle _typingStyle;
    int _anchor = 0;
    int _position = 0;
    bool _suspended = false;
    // The spans at each place of the undo history (by the document's count of undo steps).
    QList<std::optional<QList<NoteSpan>>> _history;
    bool _replaying = false;
    // The ranges of the current text that the running replay brought back.
    QList<std::pair<int, int>> _restored;
    double _lineHeight = 0;
};

}  // namespace velorin
