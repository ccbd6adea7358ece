#pragma once
// The mark of the keyboard focus on controls that paint no focus of their own (icon buttons,
// bars, the navigation): a ring in the look in force, drawn over the control while it holds the
// focus by any means but a mouse press. UI thread only.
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

}  // namespace velorin
