/*
 * Holds back a screen's refresh callback until the screen is visible, using an event filter on the
 * screen for its Show event and a zero-delay timer to merge requests. _pending marks a refresh
 * owed to the next show; _queued marks a timer already posted, so many requests while visible run
 * the refresh once.
 */
#include "widgets/shown_refresh.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <exception>

#include "platform/log.h"

namespace velorin {

ShownRefresh::ShownRefresh(QWidget* screen, std::function<void()> refresh)
    : QObject(screen), _screen(screen), _refresh(std::move(refresh)) {
    // The filter on the screen is how a later show is seen, before that show's first paint.
    screen->installEventFilter(this);
}

void ShownRefresh::request() {
    if (!_screen->isVisible()) {
        _pending = true;
        return;
    }
    if (_queued) return;
    _queued = true;
    QTimer::singleShot(0, this, [this] {
        _queued = false;
        // Hidden since the request: wait for the next show.
        if (!_screen->isVisible()) {
            _pending = true;
            return;
        }
        _run();
    });
}

void ShownRefresh::runOrDefer() {
    if (!_screen->isVisible()) {
        _pending = true;
        return;
    }
    _run();
}

bool ShownRefresh::eventFilter(QObject* watched, QEvent* event) {
    // A show with nothing pending does nothing, so showing the screen alone never refreshes it.
    if (watched == _screen && event->type() == QEvent::Show && _pending) {
        _run();
        // Widgets made during the show are laid out now, as those made before it were.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    return QObject::eventFilter(watched, event);
}

void ShownRefresh::_run() {
    // Cleared before the callback runs, so a request made from inside the refresh is kept rather
    // than wiped.
    _pending = false;
    ++_runs;
    // An exception from the refresh is logged and goes no further, so the event filter and the
    // timer's slot go on.
    try {
        _refresh();
    } catch (const std::exception& e) {
        qCWarning(velorinLog) << "Screen update failed:" << e.what();
    }
}

}  // namespace velorin
