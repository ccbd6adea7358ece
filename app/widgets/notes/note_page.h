#pragma once
// The writing surface of a note: one scrolling canvas ("ink-canvas") holding, bottom to top, the
// text ("note-body", a frameless QTextEdit on the draft's document, plain-text paste only), the
// ink layer and the placed photos. A stylus always draws; the mouse and fingers draw unless the
// tool is text (a finger then places the caret), and a finger draws nothing while a stylus is
// down. The canvas is as tall as the laid-out text, the ink and the photos need, and never less
// than the viewport. The page edits the draft it is given (NoteDraft): finished strokes, erases,
// undos and photo moves go to it at once. UI thread only.
#include <QPointer>
#include <QScrollArea>
#include <QTextEdit>
#include <map>

#include "services/notes/note_ink.h"

class QTabletEvent;
class QTouchEvent;

namespace velorin {

class NoteDraft;
class NoteTextController;
class KeyboardAccessoryScope;
class PlacedNotePhoto;

// The text of a note page. Every way text comes in (keys, input-method commits, pastes, drops,
// undo and redo) is held to the draft's size limit: what does not fit is refused whole, with a
// sentence, and nothing else changes. Pastes come in as plain text (the text of HTML when the
// clipboard holds nothing plainer).
class NoteBodyEdit : public QTextEdit {
    Q_OBJECT
public:
    NoteBodyEdit(NoteTextController& controller, QWidget* parent);

    // The draft whose limit holds; none admits everything.
    void setLimit(const NoteDraft* draft) { _draft = draft; }
    // Shows the controller's document; the page calls it once it is shown with its width, so a
    // long text is laid out once and at that width.
    void attach();
    bool attached() const { return _attached; }
    // Commits what an input method is composing, so that the text holds it.
    void endComposition();
    const QString& preedit() const { return _preedit; }
    // Pastes what the clipboard holds, or says that nothing there can be pasted.
    void pasteClipboard();
    // Moves the selected text with its styles to `position` as one edit (a drag within the text),
    // when the note can hold the result; otherwise nothing moves and the sentence says why (false).
    bool moveSelection(int position);
    // The plain text a paste or drop of `source` puts in; empty when it holds none.
    static QString plainTextOf(const QMimeData* source);

    // Whether the keys come back here, caret and all, whenever the text is shown again (a tab,
    // page or dialog gave way, the window came back): true once it held them, until another
    // field of its page is chosen. Off while a drawing tool is in use.
    bool keysReturn() const { return _keysHere && _mayTakeKeys; }
    void setMayTakeKeys(bool may);

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    // A selection dragged within the text moves by moveSelection; other drops are pastes.
    void dropEvent(QDropEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Gives the keys back after the current event, unless another field took them meanwhile.
    void _returnKeysSoon();
    void _pullSelection();
    void _pushSelection();
    // Whether `inserted` may replace `replaced`; says why not when it may not.
    bool _admits(const QString& inserted, const QString& replaced, bool pasted, int at = -1);
    // Whether a drag that ends here started in this text (whichever of its widgets Qt names).
    bool _fromHere(const QDropEvent* event) const;
    void _history(bool redo);
    // Page Up and Page Down move the caret by what the page around the text shows; false for
    // other keys.
    bool _pageStep(const QKeyEvent* event);

    NoteTextController& _controller;
    const NoteDraft* _draft = nullptr;
    bool _attached = false;
    bool _syncing = false;
    bool _refusing = false;
    bool _keysHere = false;
    bool _mayTakeKeys = true;
    bool _returnQueued = false;
    QString _preedit;
};

class NotePage : public QScrollArea {
    Q_OBJECT
public:
    // `photos`: whether the draft's photos are shown and can be moved.
    NotePage(NoteDraft& draft, bool photos, QWidget* parent = nullptr);
    ~NotePage() override;

    // Removes the last stroke (the format bar's undo); nothing without strokes.
    void undo();

    NoteBodyEdit* body() const { return _body; }
    QWidget* canvas() const { return _canvas; }
    const InkSurface& ink() const { return _surface; }
    // The canvas height the page needs now (before the viewport's minimum).
    double contentHeight() const;
    KeyboardAccessoryScope* accessory() const { return _accessory; }

    // Pointer input, also used by the layers: positions are canvas pixels.
    bool pointerDown(int id, PointerKind kind, QPointF at, double pressure);
    void pointerMove(int id, QPointF at, double pressure);
    void pointerUp(int id);
    bool handleTablet(QTabletEvent* event, QPointF canvasPosition);
    // Every finger draws its own stroke with a drawing tool; positions are canvas pixels.
    void handleTouch(QTouchEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void _sync();
    void _syncPhotos();
    void _relayout();
    void _revealCaret();
    double _pageWidth() const;

    NoteDraft& _draft;
    bool _showPhotos;
    QWidget* _canvas;
    NoteBodyEdit* _body = nullptr;
    QWidget* _inkLayer = nullptr;
    std::map<QString, QPointer<PlacedNotePhoto>> _photoWidgets;
    InkSurface _surface;
    std::optional<Handwriting> _loadedInk;
    KeyboardAccessoryScope* _accessory = nullptr;
    QObject* _highlighter = nullptr;
    bool _relayoutQueued = false;
};

}  // namespace velorin
