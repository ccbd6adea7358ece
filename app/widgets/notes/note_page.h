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
#include <functional>
#include <map>

#include "services/notes/note_ink.h"

class QTabletEvent;
class QTouchEvent;

namespace velorin {

class NoteDraft;
class NoteTextController;
class KeyboardAccessoryScope;
class PlacedNotePhoto;

// The text of a note page: pastes come in as plain text, and only when the note still fits.
class NoteBodyEdit : public QTextEdit {
    Q_OBJECT
public:
    NoteBodyEdit(NoteTextController& controller, QWidget* parent);

    // Shows the controller's document; the page calls it once it is shown with its width, so a
    // long text is laid out once and at that width.
    void attach();
    bool attached() const { return _attached; }

    // Asked before a paste or drop with the text that would replace the selection; a paste that
    // does not fit is refused whole and `onFull` runs.
    void setInsertCheck(std::function<bool(const QString& inserted, const QString& replaced)> fits,
                        std::function<void()> onFull);
    // Commits what an input method is composing, so that the text holds it.
    void endComposition();
    const QString& preedit() const { return _preedit; }

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void inputMethodEvent(QInputMethodEvent* event) override;

private:
    void _pullSelection();
    void _pushSelection();

    NoteTextController& _controller;
    bool _attached = false;
    bool _syncing = false;
    QString _preedit;
    std::function<bool(const QString&, const QString&)> _fits;
    std::function<void()> _onFull;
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
