#include "services/notes/note_text_controller.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <functional>

#include "models/json_fields.h"
#include "models/note_rules.h"

namespace velorin {

namespace {

// A document reports where it changed only once it has a layout. Without a GUI (the core's own
// tests) this layout, which lays out nothing, stands in for the real one.
class TrackingOnlyLayout : public QAbstractTextDocumentLayout {
public:
    using QAbstractTextDocumentLayout::QAbstractTextDocumentLayout;
    void draw(QPainter*, const PaintContext&) override {}
    int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override { return {}; }
    QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
    QRectF blockBoundingRect(const QTextBlock&) const override { return {}; }

protected:
    void documentChanged(int, int, int) override {}
};

}  // namespace

NoteTextController::NoteTextController(const QString& text, QList<NoteSpan> spans, QObject* parent)
    : QObject(parent), _document(new QTextDocument(this)) {
    _document->setUndoRedoEnabled(true);
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        _document->documentLayout();
    else
        _document->setDocumentLayout(new TrackingOnlyLayout(_document));
    // No layout until a view gives the text its width: laid out at another width, a long note
    // would be laid out for nothing.
    _document->setPageSize(QSizeF(0, 0));
    reset(text, std::move(spans));
    connect(_document, &QTextDocument::contentsChange, this, &NoteTextController::_onContentsChange);
}

NoteTextController::~NoteTextController() { _suspended = true; }

QString NoteTextController::documentText(const QTextDocument& document) {
    QString text = document.toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
    return text;
}

void NoteTextController::reset(const QString& text, QList<NoteSpan> spans) {
    _suspended = true;
    // A new start, not an edit: nothing of it goes to the undo history.
    _document->setUndoRedoEnabled(false);
    _document->setPlainText(QString());
    // setPlainText turns "\n" into blocks as well but loses nothing; inserting keeps the no-break
    // spaces as they are.
    QTextCursor cursor(_document);
    // In one edit block: the cursor does not ask for a layout of the text up to its end.
    cursor.beginEditBlock();
    cursor.insertText(text);
    _applyLineHeight();
    cursor.endEditBlock();
    _document->setUndoRedoEnabled(true);
    _suspended = false;
    _text = documentText(*_document);
    _textBytes = jsonStringBytes(_text);
    _spans = std::move(spans);
    _typingStyle = NoteStyle();
    _anchor = _position = static_cast<int>(_text.size());
    _history.clear();
    _remember(true);
    emit stylesChanged();
    emit selectionChanged();
}

void NoteTextController::setLineHeight(double factor) {
    _lineHeight = factor;
    _suspended = true;
    // A layout property, not an edit: it must not be undone with the text.
    _document->setUndoRedoEnabled(false);
    _applyLineHeight();
    _document->setUndoRedoEnabled(true);
    _suspended = false;
    _history.clear();
    _remember(true);
}

void NoteTextController::_applyLineHeight() {
    if (_lineHeight <= 0) return;
    QTextCursor all(_document);
    all.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(_lineHeight * 100, QTextBlockFormat::ProportionalHeight);
    all.mergeBlockFormat(format);
}

void NoteTextController::setSelection(int anchor, int position) {
    if (anchor == _anchor && position == _position) return;
    _anchor = anchor;
    _position = position;
    emit selectionChanged();
}

QString NoteTextController::_documentRange(int position, int length) const {
    if (length <= 0) return QString();
    QTextCursor cursor(_document);
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
    return text;
}

namespace {

// The part of an edit that changed anything: [position, position + removed) of the old text
// became [position, position + added) of the new, with what both ends share left out.
struct Edit {
    int position;
    int removed;
    int added;
};
Edit trimmed(QStringView before, QStringView after, int position) {
    int removed = static_cast<int>(before.size());
    int added = static_cast<int>(after.size());
    int same = 0;
    while (same < removed && same < added && before[same] == after[same]) ++same;
    while (removed > same && added > same && before[removed - 1] == after[added - 1]) {
        --removed;
        --added;
    }
    return {position + same, removed - same, added - same};
}

// How far `after` is `before` turned: k when it is before[k..] followed by before[..k], else 0.
// An undone or redone move reports the stretch between its two places this way.
int turnOf(QStringView before, QStringView after) {
    const qsizetype n = before.size();
    if (n < 2 || after.size() != n) return 0;
    QString twice = before.toString();
    twice.append(before);
    const std::boyer_moore_horspool_searcher search(after.begin(), after.end());
    const auto found = std::search(twice.cbegin() + 1, twice.cend() - 1, search);
    return found == twice.cend() - 1 ? 0 : static_cast<int>(found - twice.cbegin());
}

}  // namespace

void NoteTextController::_onContentsChange(int position, int removed, int added) {
    if (_suspended) return;
    const int oldLength = static_cast<int>(_text.size());
    const int newLength = std::max(_document->characterCount() - 1, 0);
    // Text an undo or redo brings back takes its old spans afterwards, never the typing style.
    const NoteStyle typing = _replaying ? NoteStyle() : _typingStyle;
    // The document counts its closing paragraph separator in some reports.
    position = std::max(position, 0);
    removed = std::clamp(removed, 0, std::max(oldLength - position, 0));
    added = std::clamp(added, 0, std::max(newLength - position, 0));
    if (position <= oldLength && added - removed == newLength - oldLength) {
        // Only the stretch the document reports is read: a key costs the same in a short note
        // and in a full one.
        const QString inserted = _documentRange(position, added);
        // Format-only changes report a range without changing the text.
        if (removed == added && QStringView(_text).mid(position, removed) == inserted) return;
        // A replayed step is narrowed to what it changed: only that takes spans from the history.
        const Edit edit = _replaying ? trimmed(QStringView(_text).mid(position, removed), inserted, position)
                                     : Edit{position, removed, added};
        // A move undone or redone: the text only changes places and takes its own spans along,
        // restyles made since included, as the move itself did.
        const int turn = _replaying ? turnOf(QStringView(_text).mid(edit.position, edit.removed),
                                             QStringView(inserted).mid(edit.position - position, edit.added))
                                    : 0;
        QList<NoteSpan> turned;
        if (turn) turned = moveSpans(_text, _spans, edit.position, edit.position + turn, edit.position + edit.removed);
        const auto window = [](const QString& text, int from, int to) {
            // One unit either side, so that a surrogate pair at the edge counts the same before
            // and after.
            const int begin = std::max(from - 1, 0);
            return QStringView(text).mid(begin, std::min<qsizetype>(to + 1, text.size()) - begin);
        };
        const qsizetype before = jsonStringBytes(window(_text, position, position + removed));
        _text.replace(position, removed, inserted);
        _textBytes += jsonStringBytes(window(_text, position, position + added)) - before;
        if (turn) {
            _spans = std::move(turned);
            _turned(edit.position, edit.removed, turn);
            return;
        }
        _spans = shiftSpansForEditAt(_text, edit.position, edit.removed, edit.added, typing, _spans);
        _edited(edit.position, edit.removed, edit.added);
        return;
    }
    const QString now = documentText(*_document);
    if (now == _text) return;
    const Edit edit = trimmed(_text, now, 0);
    _spans = shiftSpansForEditAt(now, edit.position, edit.removed, edit.added, typing, _spans);
    _text = now;
    _textBytes = jsonStringBytes(_text);
    _edited(edit.position, edit.removed, edit.added);
}

void NoteTextController::_edited(int position, int removed, int added) {
    if (_replaying) {
        const int d = added - removed;
        const int end = position + removed;
        QList<std::pair<int, int>> kept;
        for (const auto& [s, e] : _restored) {
            if (e <= position) {
                kept.append({s, e});
            } else if (s >= end) {
                kept.append({s + d, e + d});
            } else {
                if (s < position) kept.append({s, position});
                if (e > end) kept.append({position + added, e + d});
            }
        }
        if (added > 0) kept.append({position, position + added});
        _restored = std::move(kept);
    } else {
        _remember(true);
    }
    emit textChanged();
}

void NoteTextController::_turned(int position, int length, int turn) {
    // Ranges brought back earlier in this step move with their text.
    const int split = position + turn;
    const int end = position + length;
    QList<std::pair<int, int>> moved;
    for (const auto& [s, e] : _restored) {
        if (e <= position || s >= end) {
            moved.append({s, e});
            continue;
        }
        if (s < position) moved.append({s, position});
        if (e > end) moved.append({end, e});
        if (std::max(s, position) < std::min(e, split))
            moved.append({std::max(s, position) + length - turn, std::min(e, split) + length - turn});
        if (std::max(s, split) < std::min(e, end)) moved.append({std::max(s, split) - turn, std::min(e, end) - turn});
    }
    _restored = std::move(moved);
    emit textChanged();
}

void NoteTextController::_remember(bool newEdit) {
    const qsizetype at = _document->availableUndoSteps();
    // A new edit ends the redo history; a restyle or a replay keeps it.
    if (newEdit || _history.size() <= at) _history.resize(at + 1);
    _history[at] = _spans;
}

void NoteTextController::replay(const std::function<void()>& step) {
    _replaying = true;
    _restored.clear();
    step();
    _replaying = false;
    const qsizetype at = _document->availableUndoSteps();
    if (!_restored.isEmpty() && at < _history.size() && _history[at]) {
        for (const auto& [s, e] : _restored) _spans = spansWithRangeFrom(_text, _spans, *_history[at], s, e);
        emit stylesChanged();
    }
    _restored.clear();
    _remember(false);
}

void NoteTextController::move(int start, int end, int to) {
    const int length = static_cast<int>(_text.size());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    to = std::clamp(to, 0, length);
    if (start == end || (start <= to && to <= end)) return;
    const int moved = end - start;
    const QString piece = _text.mid(start, moved);
    QList<NoteSpan> spans = moveSpans(_text, _spans, start, end, to);
    const int at = to < start ? to : to - moved;
    // The document makes the move as one edit block; the spans are the rule's, not the tracking's.
    _suspended = true;
    QTextCursor cursor(_document);
    cursor.beginEditBlock();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.setPosition(at);
    cursor.insertText(piece);
    cursor.endEditBlock();
    _suspended = false;
    _text.remove(start, moved);
    _text.insert(at, piece);
    _textBytes = jsonStringBytes(_text);
    _spans = std::move(spans);
    _remember(true);
    emit textChanged();
    setSelection(at + moved, at + moved);
}

bool NoteTextController::applyToSelection(std::optional<bool> underline, std::optional<ColorValue> colorValue,
                                          bool clearColor, const std::function<bool(const QList<NoteSpan>&)>& admit) {
    emit composingMustEnd();
    const int start = selectionStart();
    const int end = selectionEnd();
    if (start >= 0 && end >= 0 && start != end) {
        QList<NoteSpan> spans = applyStyleToRange(_text, _spans, start, end, underline, colorValue, clearColor);
        if (admit && !admit(spans)) return false;
        _spans = std::move(spans);
    }
    NoteStyle style;
    style.underline = underline.value_or(_typingStyle.underline);
    style.colorValue = clearColor ? std::nullopt : (colorValue ? colorValue : _typingStyle.colorValue);
    _typingStyle = style;
    _remember(false);
    emit stylesChanged();
    return true;
}

void NoteTextController::replace(int start, int end, const QString& text, int caret) {
    const int length = static_cast<int>(_text.size());
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    QTextCursor cursor(_document);
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    setSelection(caret, caret);
}

}  // namespace velorin
