#pragma once
// The mark of the keyboard focus: a ring in the look in force, shown only while the focus came
// from the keys (Tab, Backtab, a shortcut, a key press, or a move by the program that followed
// key use), never after a click or a touch. Every control that draws a focus mark asks here.
// When a dialog closes, the focus goes back to the control that opened it. UI thread only.
class QPainter;
class QRect;
class QWidget;

namespace velorin {

// Gives `control` a focus ring with corners of `radius` (at most half its height). The ring is a
// child of the control, keyed "focus-ring", and ignores the mouse.
void addFocusRing(QWidget* control, int radius);
// The same ring painted into `box`, for a part that is no widget of its own or holds no focus
// (the current cell of a grid that takes one Tab stop).
void paintFocusRing(QPainter& painter, const QRect& box, int radius);

// Whether `control` holds the focus and its mark shows now.
bool showsFocusMark(const QWidget* control);
// Starts following the input (done by the first ring; the root calls it at start).
void followFocusSource();

}  // namespace velorin
