/*
 * Paints the combo box as usual, then draws the icon font's expand glyph over the arrow end in the
 * text colour for its enabled state.
 */
#include "widgets/drop_down.h"

#include <QPainter>

#include "theme/icons.h"

namespace velorin {

DropDown::DropDown(QWidget* parent) : QComboBox(parent) { setProperty("arrow", QStringLiteral("glyph")); }

void DropDown::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter painter(this);
    QFont glyphs(iconFontFamily());
    glyphs.setPixelSize(24);
    painter.setFont(glyphs);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The glyph's 32-pixel box sits 8 pixels in from the trailing edge: at x 8 in right-to-left
    // layouts, otherwise at the width minus 40.
    const QRect place(rtl ? 8 : width() - 40, 0, 32, height());
    painter.drawText(place, Qt::AlignCenter, iconText(icon::expandMore));
}

}  // namespace velorin
