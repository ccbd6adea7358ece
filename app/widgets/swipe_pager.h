#pragma once
// Turns the pages of a tab view by a sideways swipe, one page per gesture, the tab bar
// following: a touch or mouse drag that moves mostly sideways or starts on empty space, or a
// touchpad's horizontal scroll. A press inside the pages that moves past the drag distance is
// never a tap: the control under it is let go without a click. A list row's own swipe towards
// its start stays with the row. UI thread only.
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QPointer>

class QTabBar;
class QWidget;

namespace velorin {

class SwipePager : public QObject {
public:
    // Follows the pages of `pages` (the tab bar's current index picks the page); owned by `pages`.
    SwipePager(QTabBar* tabs, QWidget* pages);
    ~SwipePager() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag { none, pressed, pager, passive };
    bool _inPages(QObject* watched) const;
    bool _tappableAt(QWidget* target, QPoint local) const;
    bool _rowClaims(QWidget* target, QPoint local, int dx) const;
    void _letGo();
    void _turn(int dx);

    QTabBar* _tabs;
    QWidget* _pages;
    Drag _drag = Drag::none;
    QPointer<QWidget> _target;
    QPoint _pressAt;    // global
    QPoint _pressLocal; // in the target
    bool _onEmpty = false;
    bool _sideways = false;
    bool _sending = false;
    double _wheelSum = 0;
    bool _wheelTurned = false;
    QElapsedTimer _sinceWheel;
};

}  // namespace velorin
