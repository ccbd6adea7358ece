#pragma once
// Scopes are QObjects attached as direct children of a host widget. A widget finds its scope by
// walking up from itself: parent widgets first (a dialog keeps its parent there too), and for a
// window without a parent, the window it is transient for.
#include <QObject>
#include <QString>
#include <QWidget>

namespace velorin {

// The next widget up from `widget` in which to look for a scope, or nullptr at the top.
const QWidget* scopeParent(const QWidget* widget);

// The scope of type Scope attached to `place` or to the nearest widget above it, or nullptr.
template <class Scope>
Scope* findScope(const QWidget* place) {
    // Parent widgets cannot loop, but transient windows could; the bound keeps a bad chain finite.
    int hops = 0;
    for (const QWidget* widget = place; widget && hops < 1000; widget = scopeParent(widget), ++hops) {
        if (auto* scope = widget->findChild<Scope*>(QString(), Qt::FindDirectChildrenOnly)) return scope;
    }
    return nullptr;
}

// Base of the objects that keep one widget tied to its nearest scope. It lives as a child of the
// widget and calls rescope() whenever the widget may have come under another scope: it got a new
// parent, or it is being shown (an ancestor may have moved while it was hidden).
class ScopeFollower : public QObject {
public:
    explicit ScopeFollower(QWidget* widget);

    QWidget* widget() const { return _widget; }

protected:
    virtual void rescope() = 0;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _widget;
};

}  // namespace velorin
