#include "widgets/notes/note_page.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSyntaxHighlighter>
#include <QTabletEvent>
#include <QTouchEvent>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTimer>
#include <algorithm>

#include "l10n/app_copy.h"
#include "l10n/note_paste_copy.h"
#include "models/note_rules.h"
#include "services/notes/note_session.h"
#include "services/notes/note_text_controller.h"
#include "theme/app_theme.h"
#include "theme/text_scale_service.h"
#include "widgets/app_copy_scope.h"
#include "widgets/notes/keyboard_accessory.h"
#include "widgets/notes/placed_note_photo.h"
#include "widgets/overlay.h"
#include "widgets/page_stack.h"

namespace velorin {

namespace {

constexpr double kFontSize = 18;
constexpr double kLineHeight = 1.6;
constexpr int kInset = 16;
constexpr double kBelowText = 64;  // room under the last line, as on a sheet of paper
constexpr double kBelowInk = 48;
// Paragraphs longer than this are laid out without optional shaping.
constexpr int kShapedParagraph = 3000;
// Notes longer than this (in characters) keep their scroll bar.
constexpr int kLongNote = 20000;

bool darkTheme() { return currentTheme().brightness == Brightness::dark; }

QColor paintColor(ColorValue argb) { return QColor::fromRgba(static_cast<QRgb>(noteInkPaint(argb, darkTheme()))); }

PointerKind kindOf(const QPointingDevice* device) {
    if (!device) return PointerKind::other;
    return device->type() == QInputDevice::DeviceType::Stylus ? PointerKind::stylus : PointerKind::other;
}

// Whether a text holds letters that are drawn right only when shaped (Arabic, traditional
// Mongolian, Indic scripts, joined emoji ...): anything beyond Latin, Greek, Cyrillic and the
// common punctuation.
bool needsShaping(QStringView text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x0590 || (u >= 0x1D00 && u < 0x2070) || (u >= 0x20A0 && u < 0x2150)) continue;
        return true;
    }
    return false;
}

// Paints the spans over the document's plain text; formats stay out of the document (and its
// undo history).
class NoteTextHighlighter : public QSyntaxHighlighter {
public:
    NoteTextHighlighter(NoteTextController& controller, double scale)
        : QSyntaxHighlighter(controller.document()), _controller(controller), _scale(scale) {
        refresh();
        QObject::connect(&controller, &NoteTextController::textChanged, this, [this] { _spans = clean(); });
    }

    void refresh() {
        _spans = clean();
        rehighlight();
    }
    void setScale(double scale) {
        _scale = scale;
        refresh();
    }

protected:
    void highlightBlock(const QString& text) override {
        const int blockStart = currentBlock().position();
        const int blockEnd = blockStart + static_cast<int>(text.size());
        // A paragraph is laid out whole after every key. A long one is laid out without
        // typographic shaping (kerning, ligatures) where its script does not need it: five times
        // faster, so a key stays instant at the end of a paragraph of many thousand characters.
        QTextCharFormat base;
        if (text.size() > kShapedParagraph && !needsShaping(text)) {
            base.setFontStyleStrategy(QFont::PreferNoShaping);
            setFormat(0, static_cast<int>(text.size()), base);
            // Its glyphs are kept after layout: the caret and the frame read them at once.
            currentBlock().layout()->setCacheEnabled(true);
        }
        // Spans come sorted: the first one that can reach this paragraph is found by halves.
        const auto first = std::lower_bound(_spans.cbegin(), _spans.cend(), blockStart,
                                            [](const NoteSpan& span, int position) { return span.end() <= position; });
        for (auto it = first; it != _spans.cend(); ++it) {
            const NoteSpan& span = *it;
            if (span.end() <= blockStart) continue;
            if (span.start() >= blockEnd) break;
            const int from = std::max(span.start(), blockStart);
            const int to = std::min(span.end(), blockEnd);
            QTextCharFormat format = base;
            format.setFontUnderline(span.underline());
            if (span.colorValue()) format.setForeground(paintColor(*span.colorValue()));
            if (span.fontSize()) format.setProperty(QTextFormat::FontPixelSize, qRound(*span.fontSize() * _scale));
            setFormat(from - blockStart, to - from, format);
        }
    }

private:
    QList<NoteSpan> clean() const { return flattenSpans(_controller.text(), _controller.spans()); }

    NoteTextController& _controller;
    double _scale;
    QList<NoteSpan> _spans;
};

// Paints the ink over the text and, with a drawing tool, takes the pointer.
class InkLayer : public QWidget {
public:
    InkLayer(NotePage* page, QWidget* parent) : QWidget(parent), _page(page) {
        setObjectName(QStringLiteral("note-ink"));
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_TabletTracking);
        // Fingers draw too; with the text tool the layer lets them through to place the caret.
        setAttribute(Qt::WA_AcceptTouchEvents);
    }

    void invalidate() {
        _cacheWidth = -1;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const InkSurface& surface = _page->ink();
        const double w = width() > 0 ? width() : 1;
        rebuild(surface, w);
        const QRectF exposed = event->rect();
        for (const Cached& stroke : _cache) {
            if (!stroke.bounds.intersects(exposed)) continue;
            drawPath(painter, stroke.path, stroke.color, stroke.width);
        }
        for (const InkSurface::Live& live : surface.live()) {
            if (live.points.size() < 2) continue;
            QPainterPath path(QPointF(live.points[0].x * w, live.points[0].y * w));
            for (qsizetype n = 1; n < live.points.size(); ++n)
                path.lineTo(QPointF(live.points[n].x * w, live.points[n].y * w));
            drawPath(painter, path, live.color, live.width);
        }
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        if (_page->pointerDown(-1, PointerKind::other, event->position(), 0)) event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override { _page->pointerMove(-1, event->position(), 0); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) _page->pointerUp(-1);
    }
    void tabletEvent(QTabletEvent* event) override { _page->handleTablet(event, event->position()); }
    bool event(QEvent* event) override {
        switch (event->type()) {
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TouchCancel:
                _page->handleTouch(static_cast<QTouchEvent*>(event));
                return true;
            default:
                return QWidget::event(event);
        }
    }

private:
    struct Cached {
        QPainterPath path;
        QRectF bounds;
        QColor color;
        double width;
    };
    static void drawPath(QPainter& painter, const QPainterPath& path, ColorValue color, double width) {
        drawPath(painter, path, paintColor(color), width);
    }
    static void drawPath(QPainter& painter, const QPainterPath& path, const QColor& color, double width) {
        // Stroked by the paint engine directly: far cheaper than an outline built per paint.
        painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    void rebuild(const InkSurface& surface, double w) {
        const bool dark = darkTheme();
        if (_cacheWidth == w && _cacheStrokes == surface.strokes().constData() &&
            _cacheCount == surface.strokes().size() && _cacheDark == dark)
            return;
        _cache.clear();
        const bool pad = surface.space() != Handwriting::pageSpace;
        for (const InkStroke& stroke : surface.strokes()) {
            const auto& points = stroke.points();
            if (points.size() < 2) continue;
            const double unitY = pad ? kPadUnit : w;
            QPainterPath path(QPointF(points[0].x * w, points[0].y * unitY));
            for (qsizetype n = 1; n < points.size(); ++n) path.lineTo(QPointF(points[n].x * w, points[n].y * unitY));
            const double half = stroke.width() / 2 + 1;
            _cache.append(Cached{path, path.boundingRect().adjusted(-half, -half, half, half),
                                 paintColor(stroke.colorValue()), stroke.width()});
        }
        _cacheWidth = w;
        _cacheStrokes = surface.strokes().constData();
        _cacheCount = surface.strokes().size();
        _cacheDark = dark;
    }

    NotePage* _page;
    QList<Cached> _cache;
    double _cacheWidth = -1;
    const InkStroke* _cacheStrokes = nullptr;
    qsizetype _cacheCount = 0;
    bool _cacheDark = false;
};

}  // namespace

// The text

namespace {

// A widget that takes typed text.
bool takesText(const QWidget* widget) {
    return widget && (widget->inherits("QLineEdit") || widget->inherits("QTextEdit") ||
                      widget->inherits("QPlainTextEdit") || widget->inherits("QAbstractSpinBox"));
}

// The page of a navigation stack that holds a widget, else its window.
const QWidget* pageOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->isWindow()) return w;
        if (qobject_cast<const PageStack*>(w->parentWidget())) return w;
    }
    return nullptr;
}

}  // namespace

NoteBodyEdit::NoteBodyEdit(NoteTextController& controller, QWidget* parent)
    : QTextEdit(parent), _controller(controller) {
    setObjectName(QStringLiteral("note-body"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setAcceptRichText(false);
    setCursorWidth(2);
    setTabChangesFocus(false);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
}

void NoteBodyEdit::attach() {
    if (_attached) return;
    _attached = true;
    // The view's font is the text's; given before the view lays the text out.
    _controller.document()->setDefaultFont(font());
    setDocument(_controller.document());
    connect(this, &QTextEdit::cursorPositionChanged, this, &NoteBodyEdit::_pushSelection);
    connect(this, &QTextEdit::selectionChanged, this, &NoteBodyEdit::_pushSelection);
    connect(&_controller, &NoteTextController::selectionChanged, this, &NoteBodyEdit::_pullSelection);
    connect(&_controller, &NoteTextController::composingMustEnd, this, &NoteBodyEdit::endComposition);
    // A sheet or dialog in the window that held the keys went away and left them nowhere useful.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old && old != this && !old->isVisible() && old->window() == window() && !takesText(now) && keysReturn() &&
            isVisible())
            _returnKeysSoon();
    });
    _pullSelection();
}

namespace {

// The text a key press puts in; empty for keys that put none in (moves, deletions, shortcuts).
QString typedText(const QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return QStringLiteral("\n");
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return {};
    const QString text = event->text();
    if (text.isEmpty()) return {};
    const QChar first = text.front();
    return first.isPrint() || first.isSurrogate() || first == QLatin1Char('\t') ? text : QString();
}

}  // namespace

QString NoteBodyEdit::plainTextOf(const QMimeData* source) {
    if (!source) return {};
    if (source->hasText()) return source->text();
    if (source->hasHtml()) return QTextDocumentFragment::fromHtml(source->html()).toPlainText();
    return {};
}

bool NoteBodyEdit::canInsertFromMimeData(const QMimeData* source) const {
    return source && (source->hasText() || source->hasHtml());
}

namespace {

// Whether the draft's check lets an edit in; says why not when it does not.
bool admitted(QWidget* text, NoteDraft::InsertFit fit, bool pasted) {
    if (fit == NoteDraft::InsertFit::fits) return true;
    const AppCopy copy = AppCopyScope::of(text);
    const bool tooLong = pasted && fit == NoteDraft::InsertFit::tooLong;
    SnackBar::show(text, tooLong ? NotePasteCopy(copy.language()).tooLong() : copy.noteFull());
    return false;
}

}  // namespace

bool NoteBodyEdit::_admits(const QString& inserted, const QString& replaced, bool pasted, int at) {
    return !_draft || admitted(this, _draft->checkInsert(inserted, replaced, 0, at), pasted);
}

void NoteBodyEdit::insertFromMimeData(const QMimeData* source) {
    const QString text = plainTextOf(source);
    if (text.isEmpty()) {
        SnackBar::show(this, NotePasteCopy(AppCopyScope::of(this).language()).nothingToPaste());
        return;
    }
    QTextCursor cursor = textCursor();
    // Checked before anything is inserted: a note past its limit could no longer be stored.
    if (!_admits(text, cursor.selectedText(), true)) return;
    // Pasted text comes in plain; its style is the typing style like any typed text.
    cursor.insertText(text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

bool NoteBodyEdit::_fromHere(const QDropEvent* event) const {
    // Qt names the view's viewport as the source of a drag its mouse handling starts.
    const auto* source = qobject_cast<const QWidget*>(event->source());
    return source && (source == this || isAncestorOf(source));
}

void NoteBodyEdit::dropEvent(QDropEvent* event) {
    // A drag from another window, or a copy (Ctrl held), comes in as a paste does.
    if (!_fromHere(event) || event->dropAction() != Qt::MoveAction || !textCursor().hasSelection()) {
        QTextEdit::dropEvent(event);
        return;
    }
    // A move is never left to QTextEdit, which takes the selection out before the insert is
    // checked: it moves whole or the note stays as it was. The drop caret goes either way.
    QDragLeaveEvent leave;
    QTextEdit::dragLeaveEvent(&leave);
    const QTextCursor selection = textCursor();
    const int at = cursorForPosition(event->position().toPoint()).position();
    const bool ontoItself = at >= selection.selectionStart() && at <= selection.selectionEnd();
    if (!ontoItself && moveSelection(at)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        // The drag ends without taking the selection away.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    }
}

bool NoteBodyEdit::moveSelection(int position) {
    const QTextCursor selection = textCursor();
    if (!selection.hasSelection() || isReadOnly()) return false;
    position = std::clamp(position, 0, std::max(document()->characterCount() - 1, 0));
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();
    // Dropped onto itself: nothing moves.
    if (position >= start && position <= end) return true;
    if (_draft && !admitted(this, _draft->checkMove(start, end, position), false)) return false;
    // One edit: one undo takes it back.
    _controller.move(start, end, position);
    QTextCursor caret = textCursor();
    caret.setPosition(_controller.caret());
    setTextCursor(caret);
    ensureCursorVisible();
    return true;
}

void NoteBodyEdit::pasteClipboard() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!canInsertFromMimeData(data)) {
        SnackBar::show(this, NotePasteCopy(AppCopyScope::of(this).language()).nothingToPaste());
        return;
    }
    insertFromMimeData(data);
}

void NoteBodyEdit::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        event->accept();
        if (!isReadOnly()) pasteClipboard();
        return;
    }
    if (event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        event->accept();
        _history(event->matches(QKeySequence::Redo));
        return;
    }
    if (_pageStep(event)) {
        event->accept();
        return;
    }
    const QString typed = typedText(event);
    if (!typed.isEmpty() && !isReadOnly() && !_admits(typed, textCursor().selectedText(), false)) {
        event->accept();
        return;
    }
    if (typed == QLatin1String("\n") && !isReadOnly() &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier))) {
        // QTextEdit takes Return on an empty line that has a format (every line here has its
        // line height) as "drop the format" and inserts nothing: every Return is a new line here.
        event->accept();
        QTextCursor cursor = textCursor();
        cursor.insertBlock(cursor.blockFormat(), cursor.charFormat());
        setTextCursor(cursor);
        ensureCursorVisible();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

bool NoteBodyEdit::_pageStep(const QKeyEvent* event) {
    const bool down = event->matches(QKeySequence::MoveToNextPage) || event->matches(QKeySequence::SelectNextPage);
    const bool up = event->matches(QKeySequence::MoveToPreviousPage) || event->matches(QKeySequence::SelectPreviousPage);
    if (!down && !up) return false;
    // The text is as tall as the note and scrolls inside the page: a page is what the page's
    // viewport shows, not the whole text.
    QAbstractScrollArea* outer = nullptr;
    for (QWidget* w = parentWidget(); w && !outer; w = w->parentWidget()) outer = qobject_cast<QAbstractScrollArea*>(w);
    if (!outer) return false;
    const int step = std::max(outer->viewport()->height(), 1) * (down ? 1 : -1);
    const bool select = event->matches(QKeySequence::SelectNextPage) || event->matches(QKeySequence::SelectPreviousPage);
    const QRect caret = cursorRect();
    const QPoint target(caret.center().x(), caret.center().y() + step);
    QTextCursor cursor = textCursor();
    const int position = target.y() < 0 ? 0 : cursorForPosition(target).position();
    QScrollBar* bar = outer->verticalScrollBar();
    bar->setValue(bar->value() + step);
    cursor.setPosition(position, select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

void NoteBodyEdit::_history(bool redo) {
    QTextDocument* doc = document();
    if (isReadOnly() || !(redo ? doc->isRedoAvailable() : doc->isUndoAvailable())) return;
    const qsizetype before = _draft ? _draft->storedBytesBound() : 0;
    // Through the controller, so that text coming back comes with its spans.
    _controller.replay([this, redo] { redo ? QTextEdit::redo() : QTextEdit::undo(); });
    if (!_draft) return;
    // Text taken back may no longer fit beside ink or photos added since: that step is undone.
    if (_draft->keepsHistoryStep(before, _draft->storedBytesBound(), !redo)) return;
    _controller.replay([this, redo] { redo ? QTextEdit::undo() : QTextEdit::redo(); });
    SnackBar::show(this, AppCopyScope::of(this).noteFull());
}

void NoteBodyEdit::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu(event->pos());
    if (!menu) return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Undo and redo from the menu pass the same check as their keys.
    for (QAction* action : menu->actions()) {
        const bool undo = action->objectName() == QLatin1String("edit-undo");
        const bool redo = action->objectName() == QLatin1String("edit-redo");
        if (!undo && !redo) continue;
        auto* checked = new QAction(action->icon(), action->text(), menu);
        checked->setShortcut(action->shortcut());
        checked->setEnabled(action->isEnabled());
        checked->setObjectName(action->objectName());
        connect(checked, &QAction::triggered, this, [this, redo] { _history(redo); });
        menu->insertAction(action, checked);
        menu->removeAction(action);
    }
    menu->popup(event->globalPos());
}

void NoteBodyEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (_refusing) return;
    if (!event->commitString().isEmpty() && !_admits(event->commitString(), textCursor().selectedText(), false)) {
        // The commit and what was being composed go; the input method starts over.
        _refusing = true;
        QInputMethodEvent drop;
        QTextEdit::inputMethodEvent(&drop);
        _preedit.clear();
        if (hasFocus()) QGuiApplication::inputMethod()->reset();
        _refusing = false;
        return;
    }
    QTextEdit::inputMethodEvent(event);
    _preedit = event->preeditString();
}

void NoteBodyEdit::setMayTakeKeys(bool may) { _mayTakeKeys = may; }

void NoteBodyEdit::focusInEvent(QFocusEvent* event) {
    QTextEdit::focusInEvent(event);
    _keysHere = true;
}

void NoteBodyEdit::focusOutEvent(QFocusEvent* event) {
    QTextEdit::focusOutEvent(event);
    // The keys stay ours when they went outside this page (a tab, a sheet, the menu, another
    // window) or to a button; another field of this page, or the page's own key handling (the
    // reader's verse keys), keeps them.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) return;
    const QWidget* now = QApplication::focusWidget();
    const QWidget* page = pageOf(this);
    if (now && now->isVisible() && pageOf(now) == page &&
        (takesText(now) || now == page || (page && now == page->focusProxy())))
        _keysHere = false;
}

void NoteBodyEdit::showEvent(QShowEvent* event) {
    QTextEdit::showEvent(event);
    if (keysReturn()) _returnKeysSoon();
}

void NoteBodyEdit::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && keysReturn()) _returnKeysSoon();
}

void NoteBodyEdit::_returnKeysSoon() {
    if (_returnQueued) return;
    _returnQueued = true;
    // After the page that shows this text has taken its own focus.
    QTimer::singleShot(0, this, [this] {
        _returnQueued = false;
        if (!keysReturn() || !isVisible() || hasFocus() || !isActiveWindow()) return;
        const QWidget* now = QApplication::focusWidget();
        if (now && now != this && now->isVisible() && takesText(now)) return;
        // The caret is the text cursor's, kept while hidden.
        setFocus(Qt::OtherFocusReason);
        ensureCursorVisible();
    });
}

void NoteBodyEdit::endComposition() {
    if (_preedit.isEmpty()) return;
    // An input method may hold a selection beside its composition. A commit replaces the
    // selection, so the caret goes to the composition first and the selection comes back after.
    const QTextCursor before = textCursor();
    int composedAt = -1;
    if (before.hasSelection()) {
        const QTextBlock block = before.block();
        if (block.layout() && !block.layout()->preeditAreaText().isEmpty())
            composedAt = block.position() + block.layout()->preeditAreaPosition();
    }
    if (composedAt >= 0) {
        QTextCursor caret(document());
        caret.setPosition(composedAt);
        setTextCursor(caret);
    }
    QInputMethodEvent commit;
    commit.setCommitString(_preedit);
    QCoreApplication::sendEvent(this, &commit);
    if (composedAt >= 0) {
        const int added = static_cast<int>(_preedit.size());
        const int start = before.selectionStart();
        const int end = before.selectionEnd();
        // What was selected stays selected: it moves when the composition lay before it.
        const int newStart = start >= composedAt ? start + added : start;
        const int newEnd = end > composedAt ? end + added : end;
        const bool forward = before.position() >= before.anchor();
        QTextCursor restored(document());
        restored.setPosition(forward ? newStart : newEnd);
        restored.setPosition(forward ? newEnd : newStart, QTextCursor::KeepAnchor);
        setTextCursor(restored);
    }
    // The input method starts over; what it composed is in the text now.
    if (hasFocus()) QGuiApplication::inputMethod()->reset();
}

void NoteBodyEdit::_pushSelection() {
    if (_syncing) return;
    _syncing = true;
    const QTextCursor cursor = textCursor();
    _controller.setSelection(cursor.anchor(), cursor.position());
    _syncing = false;
}

void NoteBodyEdit::_pullSelection() {
    if (_syncing) return;
    QTextCursor cursor = textCursor();
    if (cursor.anchor() == _controller.anchor() && cursor.position() == _controller.caret()) return;
    const int length = static_cast<int>(_controller.text().size());
    _syncing = true;
    cursor.setPosition(std::clamp(_controller.anchor(), 0, length));
    cursor.setPosition(std::clamp(_controller.caret(), 0, length), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    _syncing = false;
}

// The page

NotePage::NotePage(NoteDraft& draft, bool photos, QWidget* parent)
    : QScrollArea(parent), _draft(draft), _showPhotos(photos), _canvas(new QWidget()) {
    setObjectName(QStringLiteral("note-page"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    _canvas->setObjectName(QStringLiteral("ink-canvas"));
    _canvas->setProperty("transparent", true);
    setWidget(_canvas);

    NoteTextController& controller = draft.body();
    controller.setLineHeight(kLineHeight);
    _body = new NoteBodyEdit(controller, _canvas);
    applyFont(_body, kFontSize);
    controller.document()->setDocumentMargin(kInset);
    // The inset is layout, not an edit: opening a note leaves nothing to undo.
    controller.document()->clearUndoRedoStacks();
    // A long note is taller than any window: with the scroll bar there from the start, the text
    // is laid out once, at its final width.
    if (controller.document()->characterCount() > kLongNote) setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _body->viewport()->installEventFilter(this);
    _body->setLimit(&_draft);
    _highlighter = new NoteTextHighlighter(controller, TextScaleService::scaleAt(this));
    _inkLayer = new InkLayer(this, _canvas);

    _accessory = new KeyboardAccessoryScope(this);
    _accessory->registerField(_body, 1);

    AppCopyScope::follow(this, [this](const AppCopy& copy) {
        _body->setPlaceholderText(copy.noteHint());
        // A screen reader does not read the placeholder: the page is named by what it is.
        _body->setAccessibleName(copy.notes());
    });
    connect(controller.document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { _relayout(); });
    connect(&controller, &NoteTextController::stylesChanged, this,
            [this] { static_cast<NoteTextHighlighter*>(_highlighter)->refresh(); });
    connect(_body, &QTextEdit::cursorPositionChanged, this, &NotePage::_revealCaret);
    connect(&draft, &NoteDraft::changed, this, &NotePage::_sync);
    if (auto* scale = TextScaleService::of(this))
        connect(scale, &TextScaleService::changed, this,
                [this, scale] { static_cast<NoteTextHighlighter*>(_highlighter)->setScale(scale->scale()); });

    _loadedInk = draft.ink();
    _surface.load(_loadedInk);
    _sync();
}

NotePage::~NotePage() = default;

double NotePage::_pageWidth() const { return std::max(1, viewport()->width()); }

void NotePage::_sync() {
    const bool text = _draft.tool() == NoteTool::text;
    _inkLayer->setAttribute(Qt::WA_TransparentForMouseEvents, text);
    _inkLayer->setCursor(text ? Qt::IBeamCursor : Qt::CrossCursor);
    _body->setMayTakeKeys(text);
    _body->setReadOnly(false);
    if (!text && _body->hasFocus()) _body->clearFocus();
    // A new ink from the owner replaces the working strokes unless a stroke is being drawn.
    if (!_surface.drawing() && _draft.ink() != _loadedInk) {
        _loadedInk = _draft.ink();
        _surface.load(_loadedInk);
        static_cast<InkLayer*>(_inkLayer)->invalidate();
    }
    _syncPhotos();
    _relayout();
}

void NotePage::_syncPhotos() {
    const bool editable = _draft.tool() == NoteTool::text;
    const double w = _pageWidth();
    std::map<QString, QPointer<PlacedNotePhoto>> kept;
    if (_showPhotos) {
        for (const NotePhoto& photo : _draft.photos()) {
            auto it = _photoWidgets.find(photo.id());
            PlacedNotePhoto* widget = it != _photoWidgets.end() ? it->second.data() : nullptr;
            if (!widget) {
                widget = new PlacedNotePhoto(
                    photo, w, editable,
                    [this](const NotePhoto& changed) {
                        QList<NotePhoto> photos = _draft.photos();
                        for (NotePhoto& p : photos)
                            if (p.id() == changed.id()) p = changed;
                        if (_draft.setPhotos(std::move(photos))) return;
                        // Refused: the photo goes back to where the note has it.
                        QTimer::singleShot(0, this, [this] { _syncPhotos(); });
                        SnackBar::show(this, AppCopyScope::of(this).noteFull());
                    },
                    _canvas);
                widget->show();
            } else {
                widget->setPhoto(photo);
                widget->setPageWidth(w);
                widget->setEditable(editable);
            }
            widget->raise();
            kept[photo.id()] = widget;
        }
    }
    for (auto& [id, widget] : _photoWidgets)
        if (widget && !kept.count(id)) widget->deleteLater();
    _photoWidgets = std::move(kept);
}

double NotePage::contentHeight() const {
    const double w = _pageWidth();
    // Before the page is shown the text is not laid out: at a width that is not yet its own,
    // that would be work thrown away.
    double height = (_body->attached() ? _body->document()->size().height() : 0) + kBelowText;
    const double ink = _surface.lowestPixel(w);
    if (ink > 0) height = std::max(height, ink + kBelowInk);
    if (_showPhotos)
        for (const NotePhoto& photo : _draft.photos())
            height = std::max(height, (photo.y() + photo.height()) * w + kBelowInk);
    return height;
}

void NotePage::_relayout() {
    const int w = static_cast<int>(_pageWidth());
    if (_body->width() != w) _body->resize(w, std::max(_body->height(), 1));
    // The text goes into its view once that is shown with its width.
    if (_body->isVisible()) _body->attach();
    // Setting the width lays the whole text out again, even when it is the same.
    if (_body->attached() && _body->document()->textWidth() != w) _body->document()->setTextWidth(w);
    const int h = static_cast<int>(std::ceil(std::max<double>(viewport()->height(), contentHeight())));
    if (_canvas->size() != QSize(w, h)) _canvas->resize(w, h);
    _body->setGeometry(0, 0, w, h);
    _inkLayer->setGeometry(0, 0, w, h);
    for (auto& [id, widget] : _photoWidgets)
        if (widget) widget->setPageWidth(w);
}

void NotePage::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    if (!_body) return;
    _relayout();
    static_cast<InkLayer*>(_inkLayer)->invalidate();
}

void NotePage::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    _relayout();
}

void NotePage::changeEvent(QEvent* event) {
    QScrollArea::changeEvent(event);
    if (!_body) return;
    // A new look: default-coloured ink and text follow it.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        static_cast<NoteTextHighlighter*>(_highlighter)->refresh();
        static_cast<InkLayer*>(_inkLayer)->invalidate();
    }
}

void NotePage::_revealCaret() {
    if (!_body->hasFocus()) return;
    const QRect caret = _body->cursorRect();
    ensureVisible(caret.center().x(), caret.center().y(), 0, caret.height() / 2 + 56);
}

bool NotePage::pointerDown(int id, PointerKind kind, QPointF at, double pressure) {
    if (!_surface.start(id, kind, at, pressure, _pageWidth(), _draft.tool(), _draft.inkColor())) return false;
    _inkLayer->update();
    return true;
}

void NotePage::pointerMove(int id, QPointF at, double pressure) {
    if (!_surface.move(id, at, pressure, _pageWidth())) return;
    _inkLayer->update();
    // Drawing below the canvas makes it taller.
    if (at.y() + kBelowInk > _canvas->height()) _relayout();
}

void NotePage::pointerUp(int id) {
    const std::optional<Handwriting> ink = _surface.end(id, _pageWidth());
    static_cast<InkLayer*>(_inkLayer)->invalidate();
    if (!ink) return;
    const std::optional<Handwriting> before = _loadedInk;
    _loadedInk = ink->isEmpty() ? std::nullopt : std::optional<Handwriting>(*ink);
    if (!_draft.setInk(*ink)) {
        // The stroke would take the note past its size limit: it goes, the ink stays as it was.
        _loadedInk = before;
        _surface.load(_loadedInk);
        SnackBar::show(this, AppCopyScope::of(this).noteFull());
    }
    _relayout();
}

void NotePage::undo() {
    const std::optional<Handwriting> ink = _surface.undo();
    if (!ink) return;
    static_cast<InkLayer*>(_inkLayer)->invalidate();
    _loadedInk = ink->isEmpty() ? std::nullopt : std::optional<Handwriting>(*ink);
    _draft.setInk(*ink);
    _relayout();
}

bool NotePage::handleTablet(QTabletEvent* event, QPointF at) {
    const PointerKind kind = kindOf(event->pointingDevice());
    const int id = static_cast<int>(event->pointingDevice() ? event->pointingDevice()->uniqueId().numericId() : 0) + 1;
    switch (event->type()) {
        case QEvent::TabletPress:
            if (!pointerDown(id, kind, at, event->pressure())) return false;
            break;
        case QEvent::TabletMove:
            pointerMove(id, at, event->pressure());
            break;
        case QEvent::TabletRelease:
            pointerUp(id);
            break;
        default:
            return false;
    }
    event->accept();
    return true;
}

void NotePage::handleTouch(QTouchEvent* event) {
    // Touch points get ids of their own, apart from the mouse and the styluses.
    constexpr int kTouchIds = 1 << 24;
    const QPointingDevice* device = event->pointingDevice();
    const bool pressure = device && device->capabilities().testFlag(QInputDevice::Capability::Pressure);
    for (const QEventPoint& point : event->points()) {
        const int id = kTouchIds + point.id();
        const QPointF at = point.position();
        if (event->type() == QEvent::TouchCancel) {
            pointerUp(id);
            continue;
        }
        switch (point.state()) {
            case QEventPoint::Pressed:
                pointerDown(id, PointerKind::other, at, pressure ? point.pressure() : 0);
                break;
            case QEventPoint::Updated:
                pointerMove(id, at, pressure ? point.pressure() : 0);
                break;
            case QEventPoint::Released:
                pointerUp(id);
                break;
            default:
                break;
        }
    }
    // Taken whole, also when a resting palm draws nothing, so no mouse press is made from it.
    event->accept();
}

bool NotePage::eventFilter(QObject* watched, QEvent* event) {
    // A stylus draws with the text tool too; its events reach the text first.
    if (_body && watched == _body->viewport()) {
        switch (event->type()) {
            case QEvent::TabletPress:
            case QEvent::TabletMove:
            case QEvent::TabletRelease: {
                auto* tablet = static_cast<QTabletEvent*>(event);
                const QPointF at = _body->viewport()->mapTo(_canvas, tablet->position());
                return handleTablet(tablet, at);
            }
            default:
                break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace velorin
