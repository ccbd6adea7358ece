#pragma once
// The one factory for a label of plain text: never read as markup (names, notes and cloud texts
// go into it), word-wrapped, at a base size and weight that follow the text scale, with an
// optional colour role of the style sheet ("muted", "primary", "error" ...).
#include <QString>

class QLabel;
class QWidget;

namespace velorin {

QLabel* plainLabel(const QString& text, double size, int weight, QWidget* parent, const char* role = nullptr);

}  // namespace velorin
