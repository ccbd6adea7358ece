#pragma once
// The mark of the keyboard focus on controls that paint no focus of their own (icon buttons,
// bars, the navigation): a ring in the look in force, drawn over the control while it holds the
// focus by any means but a mouse press. UI thread only.
class QWidget;

namespace velorin {

// Gives `control` a focus ring with corners of `radius` (at most half its height). The ring is a
// child of the control, keyed "focus-ring", and ignores the mouse.
void addFocusRing(QWidget* control, int radius);

}  // namespace velorin
