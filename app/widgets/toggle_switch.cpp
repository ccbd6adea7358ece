/*
 * Draws a checkable button as a rounded track with a round knob, reading every colour from the
 * palette at each paint. The constructor fixes the size to the size hint, so the drawing below
 * works on a 46 by 28 rectangle.
 */
#include "widgets/toggle_switch.h"

#include <QPainter>

namespace velorin {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QRectF track = QRectF(rect()).adjusted(2, 4, -2, -4);
    const bool on = isChecked();
    QColor trackColor = on ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid);
    if (!isEnabled()) trackColor.setAlphaF(0.4);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = track.height() - 4;
    // With the 46 by 28 size, the track is 42 by 20 from x 2 to 44 and the knob is 16 across, so
    // it sits at x 26 when on and x 4 when off.
    const qreal x = on ? track.right() - d - 2 : track.left() + 2;
    p.setBrush(on ? pal.color(QPalette::HighlightedText) : pal.color(QPalette::Base));
    p.drawEllipse(QRectF(x, track.top() + 2, d, d));
}

}  // namespace velorin
