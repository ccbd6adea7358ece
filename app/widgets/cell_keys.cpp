/*
 * Keyboard navigation over a grid of buttons in a scroll area: CellKeys filters the area's focus
 * and key events, keeps a current cell, marks it (by default with a focus ring laid over it) and
 * moves it by one cell or one row with the arrows, clicking it on Return, Enter or Space. The
 * cells, column count, start cell and mark come from the owner's Source, asked again on each
 * event. pressOnReturn makes one button treat plain Return and Enter as Space.
 */
#include "widgets/cell_keys.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>

#include "theme/focus_ring.h"

namespace velorin {

namespace {

// Object name by which ringMark finds a cell's existing ring among its direct children, so each
// cell gets at most one.
const char* const kKeyMark = "cell-key-mark";

// The ring over a cell that paints none of its own.
class KeyMark : public QWidget {
public:
    explicit KeyMark(QWidget* cell) : QWidget(cell) {
        setObjectName(QLatin1String(kKeyMark));
        // Clicks pass through the ring to the cell beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintFocusRing(painter, rect(), 8);
    }
};

void ringMark(QAbstractButton* cell, bool mark) {
    auto* ring = cell->findChild<KeyMark*>(QLatin1String(kKeyMark), Qt::FindDirectChildrenOnly);
    if (!mark) {
        if (ring) ring->hide();
        return;
    }
    if (!ring) ring = new KeyMark(cell);
    // The geometry is set on every show, so the ring follows a cell resized since it was last
    // shown; raise keeps it above the cell's other children.
    ring->setGeometry(cell->rect());
    ring->raise();
    ring->show();
}

class ReturnPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only plain Return or Enter (the keypad flag allowed) is translated; any other modifier
        // lets the event through unchanged.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        // The button's own Space handling, so a menu button opens its menu as with Space.
        QKeyEvent space(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), key->isAutoRepeat());
        // Press and release are both translated, since a button clicks on the Space release.
        QCoreApplication::sendEvent(watched, &space);
        return true;
    }
};

}  // namespace

CellKeys::CellKeys(QScrollArea* area, Source source) : QObject(area), _area(area), _source(std::move(source)) {
    // With no mark from the owner, the overlay ring is used.
    if (!_source.mark) _source.mark = ringMark;
    area->installEventFilter(this);
}

bool CellKeys::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::FocusIn:
            // A press shows where the mouse is already; the keys need the mark.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
                _show(_valid() ? _at.data() : _source.start());
            break;
        case QEvent::FocusOut:
            _unmark();
            break;
        case QEvent::KeyPress:
            return _key(*static_cast<QKeyEvent*>(event));
        default:
            break;
    }
    return false;
}

// _at is a QPointer, so a deleted cell reads as null; a cell no longer in the source's list is not
// valid either.
bool CellKeys::_valid() const { return _at && _source.cells().contains(_at.data()); }

void CellKeys::_setMark(QAbstractButton* cell, bool mark) {
    cell->setProperty("keyCurrent", mark);
    _source.mark(cell, mark);
}

void CellKeys::_show(QAbstractButton* cell) {
    _unmark();
    _at = cell;
    // Marked even with no cell, so an empty start leaves no cell current.
    _marked = true;
    if (!cell) return;
    _setMark(cell, true);
    _area->ensureWidgetVisible(cell, 0, 12);
}

void CellKeys::_unmark() {
    if (_at) _setMark(_at, false);
    _marked = false;
}

bool CellKeys::_key(const QKeyEvent& key) {
    if (key.modifiers() & ~Qt::KeypadModifier) return false;
    const int columns = _source.columns();
    int step = 0;
    switch (key.key()) {
        case Qt::Key_Left:
            step = -1;
            break;
        case Qt::Key_Right:
            step = 1;
            break;
        case Qt::Key_Up:
            step = -columns;
            break;
        case Qt::Key_Down:
            step = columns;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            break;
        default:
            return false;
    }
    // With one column, Left and Right are left to other handlers.
    if (columns == 1 && (key.key() == Qt::Key_Left || key.key() == Qt::Key_Right)) return false;
    const QList<QAbstractButton*> cells = _source.cells();
    if (cells.isEmpty()) return false;
    // The first key after a press only shows where the keys stand.
    if (!_marked || !_valid()) {
        _show(_valid() ? _at.data() : _source.start());
        return true;
    }
    if (step == 0) {
        _at->click();
        return true;
    }
    // Cells are in one list, so with 4 columns at index 5, Up gives 1 and Down gives 9, and Left
    // at index 4 wraps to 3; a step past either end keeps the cell but still takes the key.
    const qsizetype next = cells.indexOf(_at.data()) + step;
    if (next >= 0 && next < cells.size()) _show(cells[next]);
    return true;
}

// The filter is the button's child, so it is deleted with the button.
void pressOnReturn(QAbstractButton* button) { button->installEventFilter(new ReturnPresses(button)); }

}  // namespace velorin
