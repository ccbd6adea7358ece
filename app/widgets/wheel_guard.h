#pragma once
// Value controls (drop-downs, spin boxes, sliders, tab bars) inside pages that scroll: the mouse
// wheel turns them only while they have the keyboard focus, so scrolling a page past one never
// changes a setting; otherwise the wheel goes on to the page. UI thread only.
class QWidget;

namespace velorin {

// Gives the control click-or-tab focus and leaves unfocused wheel turns to its parents.
void leaveWheelToPage(QWidget* control);

}  // namespace velorin
