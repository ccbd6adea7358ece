/*
 * Walks from a widget to the next place its scope may live, and re-runs a follower's rescope()
 * when its widget is reparented or shown.
 */
#include "theme/scope_lookup.h"

#include <QApplication>
#include <QEvent>
#include <QWindow>

namespace velorin {

const QWidget* scopeParent(const QWidget* widget) {
    if (QWidget* parent = widget->parentWidget()) return parent;
    // A parentless window opened over another one reaches that window's scopes.
    const QWindow* handle = widget->windowHandle();
    const QWindow* over = handle ? handle->transientParent() : nullptr;
    if (!over) return nullptr;
    // Only another top-level widget whose window handle is the transient parent counts; if none
    // matches, the walk ends.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != widget && top->windowHandle() == over) return top;
    }
    return nullptr;
}

ScopeFollower::ScopeFollower(QWidget* widget) : QObject(widget), _widget(widget) {
    widget->installEventFilter(this);
}

bool ScopeFollower::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _widget && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) {
        rescope();
    }
    // Returning false lets the widget handle the event as usual.
    return false;
}

}  // namespace velorin
