#pragma once
// One rule for the size and place of every dialog of the program, whatever the text size and
// the window: as wide as the dialog's cap allows, but never wider than the main window less a
// margin on each side; as tall as its content at that width, but never taller than the window
// less the margins (the content scrolls then); centred on the main window. Dialogs that are
// windows of their own keep to it as the window, the text or the content changes.
// UI thread only.
#include <QRect>
#include <functional>

class QDialog;
class QLayout;
class QScrollArea;
class QWidget;

namespace velorin {

inline constexpr int kDialogMargin = 16;
inline constexpr int kDialogWidth = 480;

// The dialog's rectangle over `area` (the main window), in the coordinates of `area`.
// `heightAt` gives the height the dialog needs at a width.
QRect dialogPlace(const QRect& area, int widthCap, const std::function<int(int width)>& heightAt);

// The same for a dialog drawn inside the window: the place of `panel` over `area`, from the
// height its layout needs; its scroll areas made by dialogScrollArea() scroll only when it is cut.
QRect dialogPanelPlace(const QRect& area, QWidget* panel, int widthCap = kDialogWidth);

// Makes `dialog` keep to the rule over the window of its parent. The height it needs is its
// layout's at the width; a scroll area made by dialogScrollArea() counts as tall as its content
// there, and gives way when the window is too short. Its push buttons get the focus ring.
void fitDialog(QDialog* dialog, int widthCap = kDialogWidth);

// Fits a shown dialog at once to content that just changed (instead of after the next pass of
// the event loop), so that what was added is seen before anything else happens.
void refitDialog(QDialog* dialog);

// A frameless scroll area without a horizontal bar that asks for its content's full height at
// a width, so that the dialog around it grows with the text before it scrolls.
QScrollArea* dialogScrollArea(QWidget* parent);

// A widget inside a scroll area that fills `holder` (a dialog, or a card drawn in the window);
// the caller gives it its layout.
QWidget* scrolledBody(QWidget* holder);

// The column of a dialog whose whole content scrolls when the window is short: the scrolled body
// of `dialog`. Fits the dialog.
QWidget* dialogBody(QDialog* dialog, int widthCap = kDialogWidth);

// The row of a dialog's buttons, at its end; the buttons wrap onto further lines when the dialog
// is too narrow for them side by side.
QLayout* dialogActions(int spacing = 8);

}  // namespace velorin
