#pragma once
// Marks a widget that snack bars of its window sit above while it is shown (the bottom navigation
// bar). UI thread only.
class QWidget;

namespace velorin {

void markSnackFloor(QWidget* widget);
// The top of the highest shown floor in `window`'s coordinates, or the window's height.
int snackFloorTop(const QWidget* window);

}  // namespace velorin
