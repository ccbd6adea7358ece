/*
 * An application-wide event filter that watches left presses inside the pages and, once the
 * pointer passes the drag distance, either leaves the drag to a list row that claims it (passive)
 * or takes it for the pager. When the pager takes it, the pressed widget is let go by a synthetic
 * release far away, and every later move and the release are swallowed. On release, a pager drag
 * of at least 48 px sideways turns to the neighbouring tab. Horizontal wheel or touchpad deltas
 * add up per gesture and turn at most one page when the sum reaches 120. `_sending` lets the
 * synthetic release through the filter untouched.
 */
#include "widgets/swipe_pager.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QMouseEvent>
#include <QTabBar>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>

#include "widgets/swipe_list_view.h"

namespace velorin {
namespace {

// How far a drag must go sideways to turn the page.
constexpr int kTurnDistance = 48;
// One notch of a wheel, or as much of a touchpad's scroll.
constexpr double kWheelTurn = 120;
// A pause this long ends a touchpad scroll that reports no phases.
constexpr qint64 kWheelGestureGapMs = 300;

}  // namespace

SwipePager::SwipePager(QTabBar* tabs, QWidget* pages) : QObject(pages), _tabs(tabs), _pages(pages) {
    // The pages' children come and go with their content: watching the application sees them all.
    qApp->installEventFilter(this);
}

SwipePager::~SwipePager() { qApp->removeEventFilter(this); }

// Only widgets count, and only while the pages are shown; a press in a hidden page set or on a
// non-widget object is never tracked.
bool SwipePager::_inPages(QObject* watched) const {
    if (!watched->isWidgetType() || !_pages->isVisible()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    return widget == _pages || _pages->isAncestorOf(widget);
}

// A press is on something tappable when a button lies between the target and the pages, or when
// the target is an item view's viewport with an item under the point; anything else is empty
// space, which lets a less sideways drag still turn the page.
bool SwipePager::_tappableAt(QWidget* target, QPoint local) const {
    for (QWidget* w = target; w && w != _pages; w = w->parentWidget())
        if (qobject_cast<QAbstractButton*>(w)) return true;
    if (auto* view = qobject_cast<QAbstractItemView*>(target->parentWidget()); view && view->viewport() == target)
        return view->indexAt(local).isValid();
    return false;
}

// Only a SwipeListView's own viewport is asked, and the list decides from the sign of dx whether
// the drag is its row's swipe.
bool SwipePager::_rowClaims(QWidget* target, QPoint local, int dx) const {
    auto* list = qobject_cast<SwipeListView*>(target->parentWidget());
    return list && list->viewport() == target && list->claimsDrag(local, dx);
}

void SwipePager::_letGo() {
    // A release far outside ends the press without a click, whatever the control.
    if (!_target) return;
    // A point far outside any widget, so a button sees its release off itself and does not click.
    const QPointF away(-1e6, -1e6);
    QMouseEvent release(QEvent::MouseButtonRelease, away, away, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // Without this flag the filter would treat the synthetic release as the end of the pager drag,
    // reset the state and swallow it, so the target would never be let go.
    _sending = true;
    QApplication::sendEvent(_target, &release);
    _sending = false;
}

void SwipePager::_turn(int dx) {
    // Right to left goes on to the next page in a left-to-right layout.
    const bool forward = _pages->layoutDirection() == Qt::RightToLeft ? dx > 0 : dx < 0;
    const int next = _tabs->currentIndex() + (forward ? 1 : -1);
    // At the first or last tab the turn does nothing; there is no wrap-around.
    if (next >= 0 && next < _tabs->count()) _tabs->setCurrentIndex(next);
}

bool SwipePager::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            // A second press while a drag is tracked is ignored, so the first gesture keeps its
            // state.
            if (_sending || _drag != Drag::none || !_inPages(watched)) break;
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) break;
            auto* target = static_cast<QWidget*>(watched);
            // A scroll bar's handle is dragged, not swiped.
            for (QWidget* w = target; w && w != _pages; w = w->parentWidget())
                if (qobject_cast<QAbstractSlider*>(w)) return false;
            _drag = Drag::pressed;
            _target = target;
            _pressAt = mouse->globalPosition().toPoint();
            _pressLocal = mouse->position().toPoint();
            _onEmpty = !_tappableAt(target, _pressLocal);
            break;
        }
        case QEvent::MouseMove: {
            // A passive drag is left wholly to the row until the release resets the state.
            if (_sending || _drag == Drag::none || _drag == Drag::passive) break;
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QPoint moved = mouse->globalPosition().toPoint() - _pressAt;
            // Once the pager owns the drag every move is swallowed, before the button check.
            if (_drag == Drag::pager) return true;
            // The button is no longer held (the release went elsewhere) or the target is gone:
            // tracking stops.
            if (!(mouse->buttons() & Qt::LeftButton) || !_target) {
                _drag = Drag::none;
                break;
            }
            // Below the drag distance the press can still become an ordinary tap.
            if (moved.manhattanLength() < QApplication::startDragDistance()) break;
            // Decided once, at the drag distance, and used again at the release.
            _sideways = std::abs(moved.x()) > std::abs(moved.y());
            if (_sideways && _rowClaims(_target, _pressLocal, moved.x())) {
                _drag = Drag::passive;
                break;
            }
            // Every other drag past the distance, vertical ones too, goes to the pager, so no
            // press that moved is a tap.
            _drag = Drag::pager;
            _letGo();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (_sending || _drag == Drag::none) break;
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) break;
            const Drag drag = _drag;
            _drag = Drag::none;
            _target.clear();
            if (drag != Drag::pager) break;
            const QPoint moved = mouse->globalPosition().toPoint() - _pressAt;
            // Example: a press on empty space that moved (50, 80) was not sideways, but `_onEmpty`
            // lets it turn the page since 50 ≥ 48.
            if (std::abs(moved.x()) >= kTurnDistance && (_sideways || std::abs(moved.x()) > std::abs(moved.y()) || _onEmpty))
                _turn(moved.x());
            return true;
        }
        case QEvent::Wheel: {
            if (!_inPages(watched)) break;
            auto* wheel = static_cast<QWheelEvent*>(event);
            // The end of a phased gesture invalidates the timer, so the next scroll starts a fresh
            // sum.
            if (wheel->phase() == Qt::ScrollEnd) {
                _sinceWheel.invalidate();
                break;
            }
            const QPoint pixels = wheel->pixelDelta();
            const QPoint angle = wheel->angleDelta();
            const QPoint delta = pixels.isNull() ? angle : pixels;
            // Mostly vertical scrolls pass through to the content.
            if (std::abs(delta.x()) <= std::abs(delta.y())) break;
            const bool gap = !_sinceWheel.isValid() || _sinceWheel.elapsed() > kWheelGestureGapMs;
            if (gap || wheel->phase() == Qt::ScrollBegin) {
                _wheelSum = 0;
                _wheelTurned = false;
            }
            _sinceWheel.start();
            // The scroll's own delta: a wheel scrolled to the right (negative) shows the next page.
            const double step = pixels.isNull() ? angle.x() : pixels.x() * (kWheelTurn / 80.0);
            _wheelSum += step;
            // `_wheelTurned` keeps a gesture to one turn; its later deltas are still swallowed.
            if (!_wheelTurned && std::abs(_wheelSum) >= kWheelTurn) {
                _wheelTurned = true;
                _turn(_wheelSum < 0 ? -1 : 1);
            }
            wheel->accept();
            return true;
        }
        default:
            break;
    }
    return false;
}

}  // namespace velorin
